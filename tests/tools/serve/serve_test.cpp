// serve over real HTTP on loopback: the server in-process with the shared
// library loaded as a host loads it, and the command run as a child.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "content/mime_types.h"
#include "platform/machine_addresses.h"
#include "serve/favicon.h"
#include "tools/support/serve_fixture.h"
#include "tools/support/tool_process.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

// Several tests below rely on these bytes: "stored text" is 11 bytes long, the number the log
// lines and the HEAD answer's Content-Length are checked against. The entry with a space in its
// name can only be asked for with an escape in the URL.
const std::vector<PackageEntry> kEntries = {
    {"/app-config.json", R"({"pages":["pages/index/index"]})"},
    {"/data.txt", "stored text"},
    {"/with space.txt", "spaced"},
};

TEST_F(ServeTest, AnswersThroughTheLibrary) {
  RunningServer server(*library_, {Install(kEntries)});
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // The query must play no part in finding an entry, and %20 must be decoded before the lookup.
  // /css/app.css is not among kEntries: its expected bytes come from the resource folder, so that
  // case shows the library's own files are served beside the package's.
  const std::vector<Case> cases = {
      {"/data.txt", 200, "stored text"},
      {"/data.txt?x=1&y=%20", 200, "stored text"},
      {"/with%20space.txt", 200, "spaced"},
      {"/css/app.css", 200, ReadFileText(fs::path(QVAPKG_RESOURCE_DIR) / "css/app.css")},
      {"/missing.txt", 404, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    const httplib::Result result = server.Get(test.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, test.status);
    EXPECT_EQ(result->body, test.body);
    // Without a '?' find returns npos and substr keeps the whole path; "/data.txt?x=1&y=%20"
    // becomes "/data.txt", so the type is worked out from the extension alone.
    const std::string plain_path = test.path.substr(0, test.path.find('?'));
    // A missing entry is answered as text/html whatever its extension: /missing.txt does not get
    // the type of a .txt file.
    EXPECT_EQ(result->get_header_value("Content-Type"),
              test.status == 200 ? MimeTypeFor(plain_path, "text/html")
                                 : std::string("text/html"));
  }
}

TEST_F(ServeTest, RefusesForeignHostNames) {
  const std::string key = Install(kEntries);
  RunningServer server(*library_, {key});
  const std::string port = std::to_string(server.port());
  // Each name is wrong in one way: a foreign host, a wrong port and a key that is not served.
  // Putting a 1 before the port turns 40000 into 140000, which still ends in the right digits, so
  // a check of the ending alone would let it pass.
  for (const std::string& host : std::vector<std::string>{
           "attacker.example:" + port, "localhost:1" + port, "other.localhost:" + port}) {
    const httplib::Result result = server.Get("/data.txt", host);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403) << host;
    // The refusal carries a body that mentions the Host header, so whoever meets the 403 can tell
    // what it was about.
    EXPECT_NE(result->body.find("Host"), std::string::npos);
  }
  for (const std::string& host :
       std::vector<std::string>{"localhost:" + port, key + ".localhost:" + port}) {
    const httplib::Result result = server.Get("/data.txt", host);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << host;
  }
}

TEST_F(ServeTest, SeveralPackagesAreServedByName) {
  // Both packages hold the same path with different bytes, so the body alone tells which package
  // answered.
  const std::string first = Install({{"/which.txt", "first"}});
  const std::string second = Install({{"/which.txt", "second"}});
  RunningServer server(*library_, {first, second});
  const std::string port = std::to_string(server.port());

  EXPECT_EQ(server.Get("/which.txt", first + ".localhost:" + port)->body, "first");
  EXPECT_EQ(server.Get("/which.txt", second + ".localhost:" + port)->body, "second");

  // With several packages, a request that names none of them gets a listing at "/", which must
  // contain the URL of every package served.
  const httplib::Result listing = server.Get("/");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  for (const std::string& url : server.Urls()) {
    EXPECT_NE(listing->body.find(url), std::string::npos) << url;
  }
  // The same path that each package answers under its own name is not found here: without a
  // package's name the server does not pick one of them.
  EXPECT_EQ(server.Get("/which.txt")->status, 404);
}

// Every app is served at an origin of its own, KEY.localhost, so that two
// apps served one after another on a port never share storage; the first
// is still answered at 127.0.0.1 too.  Only the names of the app itself
// reach it, and only its own origin counts as its own page.
TEST_F(ServeTest, EachAppHasAnOriginOfItsOwn) {
  // The two packages have equal contents, so only their keys tell them apart in the checks below.
  const std::string first = Install(kEntries);
  const std::string second = Install(kEntries);
  for (const std::string& key : {first, second}) {
    SCOPED_TRACE(key);
    RunningServer server(*library_, {key});
    const std::string port = std::to_string(server.port());
    const std::string own = key + ".localhost:" + port;
    EXPECT_EQ(server.Urls(), std::vector<std::string>{"http://" + own + "/"});
    struct Case {
      std::string host;
      int status;
    };
    // This key is installed in the library but not served by this server. It must be refused all
    // the same: being installed is not enough to be reached.
    const std::string other = (key == first ? second : first) + ".localhost:" + port;
    // The refused names each contain the right one or nearly so: one continues after "localhost",
    // one has a label in front, one differs only in the port. Only a comparison of the whole name
    // and port refuses all of them.
    const std::vector<Case> cases = {
        {own, 200},
        {server.Host("127.0.0.1"), 200},
        {server.Host("localhost"), 200},
        {other, 403},
        {key + ".localhost.example:" + port, 403},
        {"x." + own, 403},
        {key + ".localhost:" + std::to_string(server.port() + 1), 403},
    };
    for (const Case& test : cases) {
      SCOPED_TRACE(test.host);
      const httplib::Result result = server.Get("/data.txt", test.host);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, test.status);
    }
  }
}

TEST_F(ServeTest, LogsOneLinePerRequest) {
  std::string log;
  {
    RunningServer server(*library_, {Install(kEntries)});
    server.Get("/data.txt");
    server.Get("/missing.txt?q=1");
    server.Get("/data.txt", "attacker.example");
    // The server is stopped before its log is read, because a client can have its answer while the
    // line for it is still to be written.
    server.Stop();
    log = server.log();
  }
  // Each line is written once its answer has gone out, so two requests in
  // a row may log in either order.
  const std::regex lines[] = {
      std::regex("GET /data.txt 200 11 bytes [0-9.]+ ms"),
      std::regex("GET /missing.txt\\?q=1 404 0 bytes [0-9.]+ ms"),
      std::regex("GET /data.txt 403 [0-9]+ bytes [0-9.]+ ms"),
  };
  std::vector<std::string> logged;
  std::istringstream in(log);
  for (std::string text; std::getline(in, text);) logged.push_back(text);
  // Exactly three lines, together with one match for each of the three patterns below, leave no
  // room for a doubled or an extra line, in whatever order they came.
  ASSERT_EQ(logged.size(), 3u) << log;
  for (const std::regex& line : lines) {
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [&](const std::string& text) {
                              return std::regex_match(text, line);
                            }),
              1)
        << log;
  }
}

TEST_F(ServeTest, NoOtherOriginMayFrameTheApp) {
  RunningServer server(*library_, {Install(kEntries)});
  // The targets cover the shell pages, a stored entry and a 404, since the two headers have to be
  // on every kind of answer and not just on pages.
  for (const std::string path : {"/", "/appservice", "/data.txt", "/missing.txt"}) {
    SCOPED_TRACE(path);
    const httplib::Result result = server.Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_header_value("Content-Security-Policy"), "frame-ancestors 'self'");
    EXPECT_EQ(result->get_header_value("X-Frame-Options"), "SAMEORIGIN");
  }
}

// The pages carry their icon as a data: URL, so no host has to answer for
// it; it is the icon the tool itself has.
TEST_F(ServeTest, PagesCarryTheirFavicon) {
  RunningServer server(*library_, {Install(kEntries)});
  // The group takes everything up to the closing quote, which works because a quote inside the
  // image would have to be escaped. The plus of "svg+xml" is escaped for the regex.
  const std::regex link("<link rel=\"Shortcut Icon\" href=\"data:image/svg\\+xml,([^\"]*)\">");
  // Undoes percent escapes: "%3C" is read as hexadecimal 3C and gives "<". The step of 2 and the
  // loop's own increment together pass the three characters; an escape cut short at the end of the
  // text is copied as it stands.
  const auto decoded = [](const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size()) {
        bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        bytes += text[i];
      }
    }
    return bytes;
  };
  for (const std::string page : {"/", "/appservice"}) {
    SCOPED_TRACE(page);
    const httplib::Result shell = server.Get(page);
    ASSERT_TRUE(shell);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(shell->body, match, link)) << shell->body;
    // The page leaves out the newline that ends the image, so it is put back before the two are
    // compared.
    EXPECT_EQ(decoded(match[1]) + "\n", tool::FaviconImage());
  }
}

TEST_F(ServeTest, KeepsConnectionsAliveAndAnswersHeadAsGet) {
  RunningServer server(*library_, {Install(kEntries)});
  const std::string host = "Host: " + server.Host() + "\r\n";
  RawConnection connection = server.Connect();
  // Three requests in one write: each answer comes in order on the one
  // connection, and HEAD carries GET's length but no body.
  ASSERT_TRUE(connection.Send("GET /data.txt HTTP/1.1\r\n" + host + "\r\n" +
                              "HEAD /data.txt HTTP/1.1\r\n" + host + "\r\n" +
                              "GET /with%20space.txt HTTP/1.1\r\n" + host + "\r\n"));
  const auto first = connection.Read(std::chrono::seconds(5));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "stored text");
  // The true argument says that no body follows the head. The answer still announces 11 bytes, and
  // waiting for them would swallow the start of the third answer.
  const auto head = connection.Read(std::chrono::seconds(5), true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->Header("Content-Length"), "11");
  const auto third = connection.Read(std::chrono::seconds(5));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->body, "spaced");
  // HTTP/1.1 keeps a connection open by default, so the answer need not say so and the header
  // stays empty.
  EXPECT_EQ(third->Header("Connection"), "");

  // HTTP/1.0 keeps the connection only when asked to.
  RawConnection old = server.Connect();
  ASSERT_TRUE(old.Send("GET /data.txt HTTP/1.0\r\n" + host + "Connection: keep-alive\r\n\r\n"));
  const auto kept = old.Read(std::chrono::seconds(5));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Header("Connection"), "keep-alive");
  // The same connection is used again, which proves it was kept. This request does not ask to keep
  // it, so the answer must say "close" and the server must then really close it.
  ASSERT_TRUE(old.Send("GET /data.txt HTTP/1.0\r\n" + host + "\r\n"));
  const auto last = old.Read(std::chrono::seconds(5));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->body, "stored text");
  EXPECT_EQ(last->Header("Connection"), "close");
  EXPECT_TRUE(old.WaitForClose(std::chrono::seconds(5)));
}

// On every address, a request is answered when its Host names the address
// it arrived at or a name of the server's, and refused for any other name.
TEST_F(ServeTest, OnEveryAddressAnswersTheAddressARequestCameTo) {
  const std::string key = Install(kEntries);
  for (const std::string every : {"0.0.0.0", "::"}) {
    SCOPED_TRACE(every);
    // The optional lets the server be built inside the try block and used after it; each round
    // destroys its own server before the next address is tried.
    std::optional<RunningServer> server;
    try {
      server.emplace(*library_, tool::ServeSettings{{key}, every, 0});
    } catch (const std::runtime_error& error) {
      if (every == "::") continue;  // a machine without IPv6
      FAIL() << error.what();
    }
    EXPECT_EQ(server->Urls().front(),
              "http://" + key + ".localhost:" + std::to_string(server->port()) + "/");
    struct Case {
      std::string host;
      int status;
    };
    const std::vector<Case> cases = {
        {server->Host("127.0.0.2"), 200},
        {server->Host("127.0.0.1"), 200},
        {server->Host("localhost"), 200},
        {key + ".localhost:" + std::to_string(server->port()), 200},
        {server->Host("attacker.example"), 403},
        {server->Host("127.0.0.3"), 403},  // not where this request went
        {server->Host("127.0.0.2.nip.io"), 403},
    };
    for (const Case& test : cases) {
      SCOPED_TRACE(test.host);
      RawConnection connection = server->Connect("127.0.0.2");
      ASSERT_TRUE(connection.Send("GET /data.txt HTTP/1.1\r\nHost: " + test.host + "\r\n\r\n"));
      const auto response = connection.Read(std::chrono::seconds(5));
      ASSERT_TRUE(response);
      EXPECT_EQ(response->status, test.status);
    }
  }
}

// Runs the command itself as a child process. Each test gets a temporary folder that holds both
// the package and the data folder, so removing it clears away whatever the child left.
class ServeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = MakeTemporaryFolder("qvapkg-serve");
    // The file's name matters: serve derives the key "shop" from it, which later checks expect in
    // the installed path and in the opened URL.
    package_ = work_ / "shop.qvapkg";
    WriteFileBytes(package_, BuildPackage(kEntries));
  }
  void TearDown() override { fs::remove_all(work_); }

  // Port "0" lets the system choose a free port, so tests must read the real one from the output;
  // a fixed port is passed only to provoke a conflict.
  std::vector<std::string> ServeArguments(const std::string& port) {
    return {"serve", package_, "--port", port, "--data-dir", work_ / "data"};
  }

  // Reads the child's output up to the URL it serves at.
  static std::string ReadUrl(ToolProcess& child) {
    std::string line;
    const std::regex url(".*(http://127\\.0\\.0\\.1:[0-9]+/)$");
    std::smatch match;
    // The loop also ends when the child's output does, so a child that fails at the start gives an
    // empty URL, and callers then show its error output.
    while (child.ReadLine(line)) {
      if (std::regex_match(line, match, url)) return match[1];
    }
    return "";
  }

  fs::path work_;
  fs::path package_;
};

TEST_F(ServeCommandTest, ServesUntilStoppedAndExitsCleanly) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ToolProcess child(ServeArguments("0"));
    const std::string url = ReadUrl(child);
    ASSERT_NE(url, "") << child.ErrorOutput();
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    httplib::Client client("127.0.0.1", port);
    const httplib::Result result = client.Get("/data.txt");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "stored text");
    // The package went below --data-dir, under its file name's key.
    EXPECT_TRUE(fs::exists(work_ / "data/Varnock/Tarnwick/User Data/Default/tessle/shop"));

    child.Signal(signal);
    // The log line is looked for only after the child has exited, when everything it wrote is
    // there to read.
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_NE(child.ErrorOutput().find("GET /data.txt 200 11 bytes"),
              std::string::npos)
        << child.ErrorOutput();
  }
}

// On every address the command names each address it can be reached at;
// only loopback ones are asked here.
TEST_F(ServeCommandTest, OnEveryAddressPrintsWhereItCanBeReached) {
  std::vector<std::string> arguments = ServeArguments("0");
  arguments.insert(arguments.end(), {"--host", "0.0.0.0"});
  ToolProcess child(arguments);
  const std::string url = ReadUrl(child);
  ASSERT_NE(url, "") << child.ErrorOutput();
  const std::string port = url.substr(url.rfind(':') + 1, url.size() - url.rfind(':') - 2);
  std::set<std::string> printed;
  const std::regex also("  also at (http://[^ ]+)");
  std::smatch match;
  // Reading has to stop at the "Press Ctrl-C" line: the child goes on serving, so waiting for the
  // end of its output would never finish.
  for (std::string line; child.ReadLine(line) && line.find("Press Ctrl-C") == std::string::npos;) {
    if (std::regex_match(line, match, also)) printed.insert(match[1]);
  }
  for (const std::string& address : tool::MachineAddresses()) {
    if (address == "127.0.0.1" || address.find(':') != std::string::npos) continue;
    EXPECT_EQ(printed.count("http://" + address + ":" + port + "/"), 1u) << address;
  }
  httplib::Client client("127.0.0.2", std::stoi(port));
  const httplib::Result result = client.Get("/data.txt", {{"Host", "127.0.0.2:" + port}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(), 0);
}

// --open runs the desktop's opener with the URL served; a stand-in opener
// on PATH records what it was given instead of starting a browser.
TEST_F(ServeCommandTest, OpenHandsTheUrlToTheDesktopsOpener) {
  const fs::path bin = work_ / "bin";
  const fs::path record = work_ / "opened.txt";
  // The script writes to a second name and then renames it, so the record exists only once it is
  // complete and the wait below cannot read half of it. It prints one line per argument, so an
  // extra argument would show up in the comparison.
  WriteTree(bin, {{"xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() +
                                   ".partial' && mv '" + record.string() + ".partial' '" +
                                   record.string() + "'\n"}});
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path != nullptr ? old_path : "";
  setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  std::vector<std::string> arguments = ServeArguments("0");
  arguments.push_back("--open");
  ToolProcess child(arguments);
  setenv("PATH", saved.c_str(), 1);
  const std::string url = ReadUrl(child);
  ASSERT_NE(url, "") << child.ErrorOutput();
  // The opener runs on its own time, so the record may come after the URL is printed. The wait
  // lasts at most about 5 seconds (500 times 10 ms).
  for (int i = 0; i < 500 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The app's own origin, not the address it shares with what was served
  // there before.
  const std::string port = url.substr(url.rfind(':') + 1);
  EXPECT_EQ(ReadFileText(record), "http://shop.localhost:" + port + "\n");
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(ServeCommandTest, NamesWhatIsWrong) {
  WriteTree(work_, {{"notes.txt", "some text that is no package at all"}});
  // This server holds its port until the test ends, which makes the "port in use" case certain to
  // fail in the same way each time.
  httplib::Server occupant;
  const int taken = occupant.bind_to_any_port("127.0.0.1");
  ASSERT_GT(taken, 0);

  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing file",
       {"serve", work_ / "gone.qvapkg", "--data-dir", work_ / "data"},
       "gone.qvapkg: no such file"},
      {"not a package",
       {"serve", work_ / "notes.txt", "--data-dir", work_ / "data"},
       "notes.txt: not a package: the markers are"},
      {"port in use", ServeArguments(std::to_string(taken)),
       "cannot listen on 127.0.0.1:" + std::to_string(taken) +
           ": the port is in use"},
      {"library not found",
       {"serve", package_, "--data-dir", work_ / "data", "--library",
        work_ / "nowhere/libqvapkg.so"},
       "the qvapkg library was not found; tried:\n  " +
           (work_ / "nowhere/libqvapkg.so").string() + ": no such file"},
      {"key that is no host name",
       {"serve", package_, "--key", "../escape", "--data-dir", work_ / "data"},
       "\"../escape\" cannot be a key"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const ToolResult result = RunTool(test.arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
}

// What cannot be a package is refused by its kind and size before any of it
// is read: serve neither reads gigabytes to refuse a file nor installs it.
TEST_F(ServeCommandTest, RefusesAFileTooLargeOrNoRegularFileBeforeReadingIt) {
  // The lambdas capture nothing, so they convert to plain function pointers. They return void,
  // which the ASSERT inside one of them requires; it leaves only the lambda when it fails.
  const struct {
    const char* what;
    void (*make)(const fs::path& file);
    const char* message;
  } cases[] = {
      {"a file of 4.5 GiB",
       [](const fs::path& file) {
         // The file begins as a valid package, so its first bytes give no reason to refuse it and
         // only its size can.
         WriteFileBytes(file, BuildPackage(kEntries));
         // 9 GiB halved is 4831838208 bytes, the number in the expected message. Growing the file
         // this way adds zeros without writing them out, so on file systems with sparse files it
         // takes hardly any disk space.
         fs::resize_file(file, (9ull << 30) / 2);
       },
       "big.qvapkg: the file holds 4831838208 bytes; the library reads no package of 4 GiB "
       "or more"},
      {"a FIFO", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
       "big.qvapkg: not a regular file, so not a package file"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const fs::path file = work_ / test.what / "big.qvapkg";
    fs::create_directories(file.parent_path());
    test.make(file);
    const fs::path data = work_ / test.what / "data";
    // The little memory allowed would not hold the large file, so reading it whole could not end
    // in the expected message. Opening a FIFO that has no writer would normally block, so its kind
    // must be checked first.
    const ToolResult result =
        RunToolInLittleMemory({"serve", file, "--port", "0", "--data-dir", data});
    fs::remove(file);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
    // Nothing may be left in the data folder: the refusal has to come before anything is
    // installed.
    EXPECT_EQ(ReadTree(data), Tree{});
  }
}

}  // namespace
}  // namespace qvapkg::testing
