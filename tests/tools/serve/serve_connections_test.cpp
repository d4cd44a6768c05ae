// What serve does with clients that would hold it: bodies it does not want,
// heads that never end, connections that stay idle, tabs waiting for the
// next build, and reports from pages of other origins.  Every wait below is
// bounded; none of them measures speed.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "serve/live_reload.h"
#include "tools/support/serve_fixture.h"

namespace qvapkg::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::vector<PackageEntry> kEntries = {
    {"/app-config.json", R"({"pages":["pages/index/index"]})"},
    {"/data.txt", "stored text"},
};

// Long enough for a loaded machine; far shorter than a client that holds a
// connection would keep it.
constexpr milliseconds kPrompt{3000};

class ServeConnectionsTest : public ServeTest {
 protected:
  // A watch session in-process: the live-reload state names a build that
  // is installed under its own key.
  tool::ServeSettings WatchSettings(tool::LiveReload& live) {
    live.PublishBuild(Install(kEntries));
    tool::ServeSettings settings{{"app"}, "127.0.0.1", 0};
    settings.live_reload = &live;
    return settings;
  }

  static std::string Request(const RunningServer& server, const std::string& line,
                             const std::string& headers = "") {
    return line + " HTTP/1.1\r\nHost: " + server.Host() + "\r\n" + headers + "\r\n";
  }

  // A plain request on a fresh connection, answered within kPrompt.
  static void ExpectPromptAnswer(const RunningServer& server) {
    RawConnection connection = server.Connect();
    ASSERT_TRUE(connection.Send(Request(server, "GET /data.txt")));
    const auto response = connection.Read(kPrompt);
    ASSERT_TRUE(response) << "no answer within " << kPrompt.count() << " ms";
    EXPECT_EQ(response->body, "stored text");
  }
};

// Only GET and HEAD are served; any other method is refused at once,
// however large the body it announces, and none of that body is waited for.
TEST_F(ServeConnectionsTest, RefusesOtherMethodsWithoutReadingTheirBodies) {
  RunningServer server(*library_, {Install(kEntries)});
  struct Case {
    std::string method;
    std::string body_headers;
  };
  const std::string huge = "Content-Length: 400000000\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  const std::vector<Case> cases = {
      {"POST", huge},  {"PUT", huge},     {"DELETE", huge}, {"PATCH", chunked},
      {"OPTIONS", ""}, {"BREW", huge},    {"POST", chunked},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.method + " " + test.body_headers);
    RawConnection connection = server.Connect();
    ASSERT_TRUE(connection.Send(Request(server, test.method + " /data.txt", test.body_headers) +
                                "some of the body"));
    const auto response = connection.Read(kPrompt);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 405) << response->body;
    EXPECT_EQ(response->Header("Allow"), "GET, HEAD");
    if (!test.body_headers.empty()) {
      EXPECT_EQ(response->Header("Connection"), "close");
      EXPECT_TRUE(connection.WaitForClose(kPrompt));
    }
  }
}

// A body is framed by a Content-Length or by chunked alone; any other
// framing is refused and the connection closed, so that no body is ever read
// as the request after it.
TEST_F(ServeConnectionsTest, RefusesEveryFramingButContentLengthOrChunked) {
  RunningServer server(*library_, {Install(kEntries)});
  struct Case {
    std::string version;
    std::string framing;  // header lines
    int status;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1", "", 200},
      {"HTTP/1.1", "Content-Length: 0\r\n", 200},
      {"HTTP/1.1", "Transfer-Encoding: chunked\r\n", 200},
      {"HTTP/1.1", "Transfer-Encoding: CHUNKED\r\n", 200},
      {"HTTP/1.1", "Transfer-Encoding: gzip\r\n", 400},
      {"HTTP/1.1", "Transfer-Encoding: identity\r\n", 400},
      {"HTTP/1.1", "Transfer-Encoding: chunked, gzip\r\n", 400},
      {"HTTP/1.1", "Transfer-Encoding: gzip, chunked\r\n", 400},
      {"HTTP/1.1", "Transfer-Encoding: chunked, chunked\r\n", 400},
      {"HTTP/1.1", "Transfer-Encoding: \r\n", 400},
      {"HTTP/1.1", "Transfer-Encoding: ,\r\n", 400},
      {"HTTP/1.1", "Transfer-Encoding: xchunked\r\n", 400},
      {"HTTP/1.1", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", 400},
      {"HTTP/1.1", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 400},
      {"HTTP/1.1", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", 400},
      {"HTTP/1.1", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", 400},
      {"HTTP/1.1", "Content-Length: 5\r\nContent-Length: 6\r\n", 400},
      {"HTTP/1.1", "Content-Length: -1\r\n", 400},
      {"HTTP/1.1", "Content-Length: 5x\r\n", 400},
      {"HTTP/1.0", "Transfer-Encoding: chunked\r\n", 400},
  };
  // Sent after each head: a whole request, were the body taken for one.
  const std::string smuggled = Request(server, "GET /data.txt");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.version + " " + test.framing);
    RawConnection connection = server.Connect();
    ASSERT_TRUE(connection.Send("GET /data.txt " + test.version + "\r\nHost: " + server.Host() +
                                "\r\n" + test.framing + "\r\n" + smuggled));
    const auto response = connection.Read(kPrompt);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, test.status) << response->body;
    if (test.status == 400) {
      EXPECT_EQ(response->Header("Connection"), "close");
      EXPECT_TRUE(connection.WaitForClose(kPrompt)) << "the body was read as a request";
    } else if (test.framing.empty() || test.framing.starts_with("Content-Length: 0")) {
      // No body: the next request is one.
      const auto next = connection.Read(kPrompt);
      ASSERT_TRUE(next);
      EXPECT_EQ(next->body, "stored text");
    } else {
      // A body this server does not read ends the connection.
      EXPECT_EQ(response->Header("Connection"), "close");
      EXPECT_TRUE(connection.WaitForClose(kPrompt));
    }
  }
}

TEST_F(ServeConnectionsTest, CapsTheRequestHead) {
  RunningServer server(*library_, {Install(kEntries)});
  RawConnection connection = server.Connect();
  // A HEAD first: the refusal after it on the same connection has a body.
  ASSERT_TRUE(connection.Send(Request(server, "HEAD /data.txt")));
  ASSERT_TRUE(connection.Read(kPrompt, true));
  // The cap ends the read, whether or not the head would ever end.
  ASSERT_TRUE(connection.Send(Request(server, "GET /data.txt").substr(0, 40) + "X-Filler: " +
                              std::string(64 * 1024, 'x')));
  const auto response = connection.Read(kPrompt);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 431);
  EXPECT_NE(response->body.find("larger than"), std::string::npos);
  EXPECT_TRUE(connection.WaitForClose(kPrompt));
}

// A connection must deliver a whole request head within the request timeout,
// whether it sends nothing or trickles a byte at a time.
TEST_F(ServeConnectionsTest, ClosesIdleAndTricklingConnections) {
  tool::ServeSettings settings{{Install(kEntries)}, "127.0.0.1", 0};
  settings.limits.request_timeout = milliseconds(300);
  RunningServer server(*library_, settings);

  RawConnection idle = server.Connect();
  EXPECT_TRUE(idle.WaitForClose(kPrompt)) << "a connection that never sends";

  RawConnection kept = server.Connect();
  ASSERT_TRUE(kept.Send(Request(server, "GET /data.txt")));
  ASSERT_TRUE(kept.Read(kPrompt));
  EXPECT_TRUE(kept.WaitForClose(kPrompt)) << "a kept-alive connection gone idle";

  RawConnection trickling = server.Connect();
  const std::string head =
      Request(server, "GET /data.txt", "X-Slow: " + std::string(100, 's') + "\r\n");
  bool closed = false;
  const auto deadline = std::chrono::steady_clock::now() + kPrompt;
  for (std::size_t sent = 0; sent + 1 < head.size() && std::chrono::steady_clock::now() < deadline;
       ++sent) {
    if (!trickling.Send(head.substr(sent, 1))) {
      closed = true;
      break;
    }
    if (trickling.WaitForClose(milliseconds(20))) {
      closed = true;
      break;
    }
  }
  EXPECT_TRUE(closed) << "a head trickled a byte every 20 ms";
}

// An answer goes out as fast as its client takes it; a client that stops
// taking it is dropped after the write timeout.
TEST_F(ServeConnectionsTest, DropsClientsThatStopReading) {
  constexpr std::size_t kSize = 16 << 20;
  const std::string large(kSize, 'L');
  tool::ServeSettings settings{{Install({{"/app-config.json", "{}"}, {"/large.bin", large}})},
                               "127.0.0.1", 0};
  settings.limits.write_timeout = milliseconds(300);
  RunningServer server(*library_, settings);

  // Slow but steady: a slice at a time, each well within the timeout,
  // though the whole body takes several timeouts.
  RawConnection steady = server.Connect();
  ASSERT_TRUE(steady.Send(Request(server, "GET /large.bin")));
  const auto head = steady.Read(kPrompt, true);
  ASSERT_TRUE(head);
  ASSERT_EQ(head->Header("Content-Length"), std::to_string(kSize));
  std::size_t received = 0;
  while (received < kSize) {
    const std::string bytes = steady.ReadBytes(1 << 20, kPrompt);
    if (bytes.empty()) break;
    received += bytes.size();
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_EQ(received, kSize);

  // Stopped: after the timeout the connection ends with most of the body
  // never sent.
  RawConnection stalled = server.Connect();
  ASSERT_TRUE(stalled.Send(Request(server, "GET /large.bin")));
  std::this_thread::sleep_for(milliseconds(1500));
  std::size_t got = 0;
  for (std::string bytes; !(bytes = stalled.ReadBytes(1 << 20, kPrompt)).empty();) {
    got += bytes.size();
  }
  EXPECT_LT(got, kSize);
}

// A package's first load takes a while for a large one; requests for other
// packages, even those on the same thread, are answered meanwhile.
TEST_F(ServeConnectionsTest, AFirstLoadHoldsUpNoOtherPackage) {
  const std::string large =
      Install({{"/app-config.json", "{}"}, {"/large.bin", std::string(96 << 20, 'L')}});
  const std::string small = Install(kEntries);
  tool::ServeSettings settings{{large, small}, "127.0.0.1", 0};
  settings.limits.threads = 1;
  RunningServer server(*library_, settings);
  const auto request = [&](const std::string& key, const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + key + ".localhost:" +
           std::to_string(server.port()) + "\r\n\r\n";
  };
  RawConnection warm = server.Connect();
  ASSERT_TRUE(warm.Send(request(small, "/data.txt")));
  ASSERT_TRUE(warm.Read(kPrompt));

  RawConnection loading = server.Connect();
  ASSERT_TRUE(loading.Send(request(large, "/app-config.json")));
  // Time for the server to take up the load before the next request.
  std::this_thread::sleep_for(milliseconds(5));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(warm.Send(request(small, "/data.txt")));
  ASSERT_TRUE(warm.Read(kPrompt));
  const auto answered = std::chrono::steady_clock::now();
  const auto loaded = loading.Read(seconds(30));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->body, "{}");
  // Waiting for the load, the answer would come as late as the load's.
  EXPECT_LT(answered - asked, (std::chrono::steady_clock::now() - asked) / 2)
      << "the other package waited for the load";
}

// None of these holds the server: an ordinary request is still answered at
// once while they are all open.
TEST_F(ServeConnectionsTest, AnswersPromptlyWhileManyConnectionsWait) {
  constexpr int kIdle = 2000;
  constexpr int kTrickling = 200;
  constexpr int kLongPolls = 64;
  if (!RaiseOpenFileLimit(2 * (kIdle + kTrickling + kLongPolls) + 256)) {
    GTEST_SKIP() << "the system allows too few open files for this test";
  }
  tool::LiveReload live;
  tool::ServeSettings settings = WatchSettings(live);
  // They all come from one address here, which a client may not do in
  // such numbers: that share is the next test's.
  settings.limits.max_connections_per_address = settings.limits.max_connections;
  RunningServer server(*library_, settings);
  const std::uint64_t version = live.Current().version;

  std::vector<RawConnection> waiting;
  waiting.reserve(kIdle + kTrickling + kLongPolls);
  for (int i = 0; i < kLongPolls; ++i) {
    waiting.push_back(server.Connect());
    ASSERT_TRUE(waiting.back().Send(
        Request(server, "GET /.qvapkg/watch?since=" + std::to_string(version))));
  }
  for (int i = 0; i < kTrickling; ++i) {
    waiting.push_back(server.Connect());
    ASSERT_TRUE(waiting.back().Send("GET /data.txt HTTP/1.1\r\nHo"));
  }
  for (int i = 0; i < kIdle; ++i) waiting.push_back(server.Connect());

  ExpectPromptAnswer(server);
  // The trickling ones go on trickling, and still nothing waits.
  for (int i = kLongPolls; i < kLongPolls + kTrickling; ++i) {
    ASSERT_TRUE(waiting[static_cast<std::size_t>(i)].Send("s"));
  }
  ExpectPromptAnswer(server);

  // The long polls are answered by the next build, all of them.
  live.PublishFailure({"pages/a/a.qvml:1:1: a problem"});
  for (int i = 0; i < kLongPolls; ++i) {
    const auto response = waiting[static_cast<std::size_t>(i)].Read(kPrompt);
    ASSERT_TRUE(response) << "long poll " << i;
    EXPECT_NE(response->body.find("a problem"), std::string::npos);
  }
}

// One client address holds at most its share of the connections: the ones
// beyond it are refused at once, and a client at another address is
// answered at once however many the first one opens.
TEST_F(ServeConnectionsTest, OneClientCannotKeepAnotherWaiting) {
  constexpr std::size_t kShare = 50;
  tool::ServeSettings settings{{Install(kEntries)}, "127.0.0.1", 0};
  settings.limits.max_connections = 120;
  settings.limits.max_connections_per_address = kShare;
  RunningServer server(*library_, settings);
  if (!RaiseOpenFileLimit(4 * 300 + 256)) {
    GTEST_SKIP() << "the system allows too few open files for this test";
  }

  std::deque<RawConnection> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(server.Connect());
  // Those beyond the share are told so and closed; the others wait.
  std::size_t refused = 0;
  for (std::size_t i = kShare; i < idle.size(); ++i) {
    const auto response = idle[i].Read(kPrompt);
    ASSERT_TRUE(response) << "connection " << i;
    EXPECT_EQ(response->status, 503);
    EXPECT_EQ(response->Header("Retry-After"), "1");
    refused += idle[i].WaitForClose(kPrompt) ? 1 : 0;
  }
  EXPECT_EQ(refused, idle.size() - kShare);
  EXPECT_TRUE(idle.front().Send(Request(server, "GET /data.txt")));
  const auto kept = idle.front().Read(kPrompt);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->body, "stored text");

  // 127.0.0.2 stands for another client; it is on loopback as well.
  const auto asked = std::chrono::steady_clock::now();
  RawConnection other = server.ConnectFrom("127.0.0.2");
  ASSERT_TRUE(other.Send(Request(server, "GET /data.txt")));
  const auto response = other.Read(kPrompt);
  ASSERT_TRUE(response) << "no answer within " << kPrompt.count() << " ms";
  EXPECT_EQ(response->body, "stored text");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, kPrompt);

  // A closed connection gives its place back.
  for (int i = 0; i < 10; ++i) idle.pop_front();
  std::this_thread::sleep_for(milliseconds(100));
  ExpectPromptAnswer(server);
}

TEST_F(ServeConnectionsTest, BoundsTheLongPollsAndTheirWait) {
  tool::LiveReload live;
  tool::ServeSettings settings = WatchSettings(live);
  settings.limits.max_long_polls = 3;
  settings.limits.long_poll_timeout = milliseconds(400);
  RunningServer server(*library_, settings);
  const std::string poll =
      Request(server, "GET /.qvapkg/watch?since=" + std::to_string(live.Current().version));

  std::vector<RawConnection> polls;
  for (int i = 0; i < 3; ++i) {
    polls.push_back(server.Connect());
    ASSERT_TRUE(polls.back().Send(poll));
  }
  // Give the three time to register before the fourth.
  std::this_thread::sleep_for(milliseconds(100));
  RawConnection fourth = server.Connect();
  ASSERT_TRUE(fourth.Send(poll));
  const auto refused = fourth.Read(kPrompt);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->Header("Retry-After"), "1");

  // Without a build, the timer answers each with the state unchanged.
  for (RawConnection& connection : polls) {
    const auto response = connection.Read(kPrompt);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_NE(response->body.find("\"version\":" + std::to_string(live.Current().version)),
              std::string::npos)
        << response->body;
  }
  // And the places they held are free again.
  RawConnection again = server.Connect();
  ASSERT_TRUE(again.Send(poll));
  const auto answered = again.Read(kPrompt);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
}

// The server's own paths answer only the app's pages: a page of another
// origin may neither wait for builds nor write to the terminal.
TEST_F(ServeConnectionsTest, OwnPathsRefuseOtherOrigins) {
  tool::LiveReload live;
  RunningServer server(*library_, WatchSettings(live));
  const std::string own = "http://" + server.Host();
  struct Case {
    const char* label;
    std::string headers;
    int watch_status;
    int report_status;
  };
  const std::vector<Case> cases = {
      {"no Origin", "", 200, 403},
      {"own origin", "Origin: " + own + "\r\nSec-Fetch-Site: same-origin\r\n", 200, 200},
      {"foreign origin", "Origin: http://attacker.example\r\n", 403, 403},
      {"another port", "Origin: http://127.0.0.1:1\r\n", 403, 403},
      {"another name of the server", "Origin: http://localhost:" + std::to_string(server.port()) +
                                         "\r\n", 403, 403},
      {"opaque origin", "Origin: null\r\n", 403, 403},
      {"cross-site fetch", "Sec-Fetch-Site: cross-site\r\n", 403, 403},
      {"own origin, cross-site fetch", "Origin: " + own + "\r\nSec-Fetch-Site: cross-site\r\n",
       403, 403},
  };
  const std::string body = R"({"entries":[{"level":"log","text":"hello"}]})";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RawConnection connection = server.Connect();
    // since=0 is behind the current version: the answer comes at once.
    ASSERT_TRUE(connection.Send(Request(server, "GET /.qvapkg/watch?since=0", test.headers)));
    const auto watched = connection.Read(kPrompt);
    ASSERT_TRUE(watched);
    EXPECT_EQ(watched->status, test.watch_status);

    RawConnection reporting = server.Connect();
    ASSERT_TRUE(reporting.Send(
        Request(server, "POST /.qvapkg/log",
                test.headers + "Content-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n") +
        body));
    const auto reported = reporting.Read(kPrompt);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->status, test.report_status);
  }
}

TEST_F(ServeConnectionsTest, ReportsAreBoundedAndOnlyForWatchSessions) {
  tool::LiveReload live;
  RunningServer server(*library_, WatchSettings(live));
  const std::string origin = "Origin: http://" + server.Host() + "\r\n";
  const std::size_t limit = tool::kLiveReloadLogBodyLimit;

  struct Case {
    const char* label;
    std::string headers;
    std::string body;
    int status;
  };
  // A report of exactly limit bytes.
  const std::string report_start = R"({"entries":[{"text":")";
  const std::string report_end = R"("}]})";
  const std::string full_report =
      report_start + std::string(limit - report_start.size() - report_end.size(), 'x') +
      report_end;
  std::string chunked_body;
  for (int i = 0; i < 20; ++i) chunked_body += "1000\r\n" + std::string(4096, 'x') + "\r\n";
  chunked_body += "0\r\n\r\n";
  const std::vector<Case> cases = {
      {"at the limit", "Content-Length: " + std::to_string(limit) + "\r\n",
       full_report, 200},
      // Only the head is sent: the refusal must not wait for the body.
      {"announced beyond the limit", "Content-Length: " + std::to_string(limit + 1) + "\r\n", "",
       413},
      {"chunks beyond the limit", "Transfer-Encoding: chunked\r\n", chunked_body, 413},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RawConnection connection = server.Connect();
    ASSERT_TRUE(connection.Send(Request(server, "POST /.qvapkg/log", origin + test.headers)));
    connection.Send(test.body);
    const auto response = connection.Read(kPrompt);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, test.status);
  }

  RunningServer plain(*library_, {Install(kEntries)});
  RawConnection connection = plain.Connect();
  ASSERT_TRUE(connection.Send(Request(plain, "POST /.qvapkg/log",
                                      "Origin: http://" + plain.Host() +
                                          "\r\nContent-Length: 2\r\n") +
                              "{}"));
  const auto response = connection.Read(kPrompt);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 405);
}

}  // namespace
}  // namespace qvapkg::testing
