// serve over real HTTP on loopback: the server in-process with the shared
// library loaded as a host loads it, and the command run as a child.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "content/mime_types.h"
#include "library_loader.h"
#include "package_install.h"
#include "package_server.h"
#include "support/package_builder.h"
#include "support/package_directory.h"
#include "tool_process.h"
#include "tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

// The tests lean on these values: "stored text" is 11 bytes long, the size the log lines are
// matched against, and the name with a space can only be asked for as %20.
const std::vector<PackageEntry> kEntries = {
    {"/app-config.json", R"({"pages":["pages/index/index"]})"},
    {"/data.txt", "stored text"},
    {"/with space.txt", "spaced"},
};

// One server on a free port for the packages, running until destroyed.
class RunningServer {
 public:
  // Port 0 lets the system pick a free port, so servers of different tests do not clash. Bind runs
  // before the thread starts: a failure throws to the test while there is no thread to join, and
  // port() has its value once the constructor returns.
  RunningServer(const tool::QvapkgLibrary& library,
                const std::vector<std::string>& keys)
      : server_(library, {keys, "127.0.0.1", 0}, log_) {
    std::string error;
    if (!server_.Bind(error)) throw std::runtime_error(error);
    runner_ = std::thread([this] { server_.Run(); });
  }
  // Destroying a std::thread that is still joinable ends the process, so a test that leaves early
  // through an ASSERT also has to come through Stop.
  ~RunningServer() { Stop(); }

  // Stops the server and waits until its threads are done, log included.
  void Stop() {
    // After the first join the thread is no longer joinable, which makes a second call do nothing:
    // a test may stop the server itself and the destructor still runs.
    if (!runner_.joinable()) return;
    server_.Stop();
    runner_.join();
  }

  int port() const { return server_.port(); }
  std::vector<std::string> Urls() const { return server_.Urls(); }
  // Complete only once the server has stopped.
  std::string log() const { return log_.str(); }

  httplib::Result Get(const std::string& path, const std::string& host = "") {
    httplib::Client client("127.0.0.1", port());
    httplib::Headers headers;
    if (!host.empty()) headers.emplace("Host", host);
    return client.Get(path.c_str(), headers);
  }

 private:
  // The server is handed this stream, so it is declared first: members are built in order and
  // destroyed in reverse, and the stream outlasts the server.
  std::ostringstream log_;
  tool::PackageServer server_;
  std::thread runner_;
};

class ServeTest : public ::testing::Test {
 protected:
  // Runs once before the tests of the suite, which then share the one loaded library. The object
  // is stored before loading, so TearDownTestSuite also frees it when the load fails.
  static void SetUpTestSuite() {
    library_ = new tool::QvapkgLibrary;
    std::string error;
    ASSERT_TRUE(tool::LoadQvapkgLibrary(tool::LibraryCandidates({}), *library_, error))
        << error;
  }
  static void TearDownTestSuite() { delete library_; }

  // Installs a package of the entries under a fresh key, as serve does.
  static std::string Install(const std::vector<PackageEntry>& entries) {
    const std::string key = UniqueKey("serve");
    InstallPackage(key, BuildPackage(entries));
    return key;
  }

  static tool::QvapkgLibrary* library_;
};
tool::QvapkgLibrary* ServeTest::library_ = nullptr;

TEST_F(ServeTest, AnswersThroughTheLibrary) {
  RunningServer server(*library_, {Install(kEntries)});
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // The second path shows that a query plays no part in the lookup, the third that escapes are
  // decoded first. The stylesheet is not among kEntries; its bytes are compared with the file in
  // the resource folder.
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
    // Without a "?" find gives npos and substr keeps the whole path; "/data.txt?x=1&y=%20" becomes
    // "/data.txt", so the type is looked up by the extension alone.
    const std::string plain_path = test.path.substr(0, test.path.find('?'));
    EXPECT_EQ(result->get_header_value("Content-Type"),
              test.status == 200 ? MimeTypeFor(plain_path, "text/html")
                                 : std::string("text/html"));
  }
}

TEST_F(ServeTest, RefusesForeignHostNames) {
  const std::string key = Install(kEntries);
  RunningServer server(*library_, {key});
  const std::string port = std::to_string(server.port());
  // A wrong name, a wrong port and a key that is not served. The second puts a 1 before the port
  // digits: with port 40123 it claims localhost:140123.
  for (const std::string& host : std::vector<std::string>{
           "attacker.example:" + port, "localhost:1" + port, "other.localhost:" + port}) {
    const httplib::Result result = server.Get("/data.txt", host);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403) << host;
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
  // Both packages hold the same path with different text, so the answer tells which one the host
  // name selected.
  const std::string first = Install({{"/which.txt", "first"}});
  const std::string second = Install({{"/which.txt", "second"}});
  RunningServer server(*library_, {first, second});
  const std::string port = std::to_string(server.port());

  EXPECT_EQ(server.Get("/which.txt", first + ".localhost:" + port)->body, "first");
  EXPECT_EQ(server.Get("/which.txt", second + ".localhost:" + port)->body, "second");

  const httplib::Result listing = server.Get("/");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  for (const std::string& url : server.Urls()) {
    EXPECT_NE(listing->body.find(url), std::string::npos) << url;
  }
  // With two packages the bare address stands for neither: its root lists the URLs, and a path
  // that both contain is not found.
  EXPECT_EQ(server.Get("/which.txt")->status, 404);
}

TEST_F(ServeTest, LogsOneLinePerRequest) {
  std::string log;
  {
    RunningServer server(*library_, {Install(kEntries)});
    server.Get("/data.txt");
    server.Get("/missing.txt?q=1");
    server.Get("/data.txt", "attacker.example");
    // The log is copied only after the stop, since a line may still be unwritten when its answer
    // has already arrived.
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
  ASSERT_EQ(logged.size(), 3u) << log;
  for (const std::regex& line : lines) {
    // Three lines in total and exactly one match for each pattern pair them off, whatever their
    // order.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [&](const std::string& text) {
                              return std::regex_match(text, line);
                            }),
              1)
        << log;
  }
}

class ServeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = MakeTemporaryFolder("qvapkg-serve");
    package_ = work_ / "shop.qvapkg";
    WriteFileBytes(package_, BuildPackage(kEntries));
  }
  void TearDown() override { fs::remove_all(work_); }

  // The data folder lies inside work_, so what the child installs is removed together with it in
  // TearDown.
  std::vector<std::string> ServeArguments(const std::string& port) {
    return {"serve", package_, "--port", port, "--data-dir", work_ / "data"};
  }

  // Reads the child's output up to the URL it serves at.
  static std::string ReadUrl(ToolProcess& child) {
    std::string line;
    const std::regex url(".*(http://127\\.0\\.0\\.1:[0-9]+/)$");
    std::smatch match;
    // Lines before the URL are skipped. If the output ends without one, the result is empty and
    // the caller reports the child's error output.
    while (child.ReadLine(line)) {
      if (std::regex_match(line, match, url)) return match[1];
    }
    return "";
  }

  fs::path work_;
  fs::path package_;
};

TEST_F(ServeCommandTest, ServesUntilStoppedAndExitsCleanly) {
  // Both rounds use the same work_, so the second child starts on whatever the first left in the
  // data folder.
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
    EXPECT_EQ(child.Wait(), 0);
    // Looked for after the child has exited, because the log line may be written later than the
    // answer the client saw.
    EXPECT_NE(child.ErrorOutput().find("GET /data.txt 200 11 bytes"),
              std::string::npos)
        << child.ErrorOutput();
  }
}

TEST_F(ServeCommandTest, NamesWhatIsWrong) {
  WriteTree(work_, {{"notes.txt", "some text that is no package at all"}});
  // Holds its port for as long as it lives, so it must stay in scope until the cases have run.
  // bind_to_any_port gives a negative number on failure, hence the check.
  httplib::Server occupant;
  const int taken = occupant.bind_to_any_port("127.0.0.1");
  ASSERT_GT(taken, 0);

  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string message;
  };
  // Each command has to fail before it serves, as RunTool returns a finished run with its exit
  // status. The message is only a part to be found in the error output.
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

}  // namespace
}  // namespace qvapkg::testing
