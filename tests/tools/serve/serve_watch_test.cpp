// serve --watch as a user runs it: every saved change of the source folder
// becomes a build under a fresh key, which the server then serves; a broken
// change keeps the last good build served and reports its problems.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

const Tree kApp = {
    {"app.json", R"({"pages": ["pages/a/a"]})"},
    {"pages/a/a.qvml", "<view>{{n}}</view>"},
    {"pages/a/a.js", "Page({data: {n: 1}});"},
};

struct State {
  std::uint64_t version = 0;
  std::string key;
  std::vector<std::string> messages;
};

class ServeWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = MakeTemporaryFolder("qvapkg-watch");
    WriteTree(work_ / "shop", kApp);
  }
  void TearDown() override { fs::remove_all(work_); }

  // Starts the server on the folder and connects to the URL it prints.
  void Start() {
    child_ = std::make_unique<ToolProcess>(std::vector<std::string>{
        "serve", "--watch", work_ / "shop", "--port", "0", "--data-dir", work_ / "data"});
    std::string line;
    const std::regex url(".*http://127\\.0\\.0\\.1:([0-9]+)/$");
    std::smatch match;
    while (child_->ReadLine(line)) {
      if (std::regex_match(line, match, url)) {
        port_ = std::stoi(match[1]);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        return;
      }
    }
    FAIL() << "no URL printed: " << child_->ErrorOutput();
  }

  httplib::Result Get(const std::string& path) { return client_->Get(path.c_str()); }

  // The long poll: the state once its version is past since.
  State WaitPast(std::uint64_t since) {
    const httplib::Result result = Get("/.qvapkg/watch?since=" + std::to_string(since));
    EXPECT_TRUE(result);
    State state;
    if (!result) return state;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    Json::Value value;
    std::string errors;
    std::istringstream body(result->body);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), body, &value, &errors))
        << result->body;
    state.version = value["version"].asUInt64();
    state.key = value["key"].asString();
    for (const Json::Value& message : value["messages"]) {
      state.messages.push_back(message.asString());
    }
    return state;
  }

  fs::path PackageFile(const std::string& key) const {
    return work_ / "data/Varnock/Tarnwick/User Data/Default/tessle" / key;
  }

  fs::path work_;
  std::unique_ptr<ToolProcess> child_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
};

TEST_F(ServeWatchTest, EveryChangeIsServedUnderAFreshKeyAndABrokenOneKeepsTheLast) {
  Start();
  const State first = WaitPast(0);
  EXPECT_EQ(first.key, "shop-1");
  EXPECT_TRUE(first.messages.empty());
  EXPECT_TRUE(fs::exists(PackageFile("shop-1")));
  const httplib::Result shell = Get("/");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->status, 200);
  EXPECT_NE(shell->body.find("__qvConfig__"), std::string::npos) << "the app's shell";
  EXPECT_NE(shell->body.find("/.qvapkg/watch?since="), std::string::npos) << "the watching script";
  EXPECT_NE(shell->body.find("\"key\":\"shop-1\""), std::string::npos);
  const std::string view = Get("/app/pages/a/a.qvml")->body;
  EXPECT_EQ(view.find("/.qvapkg/watch"), std::string::npos) << "only the shell waits for builds";
  EXPECT_NE(view.find("/.qvapkg/log"), std::string::npos) << "every page reports to the terminal";

  WriteTree(work_ / "shop", {{"pages/a/a.js", "Page({data: {n: 22}});"}});
  const State second = WaitPast(first.version);
  EXPECT_EQ(second.key, "shop-2");
  EXPECT_TRUE(second.messages.empty());
  EXPECT_NE(Get("/app-service.js")->body.find("n: 22"), std::string::npos);

  WriteTree(work_ / "shop", {{"pages/a/a.qvml", "<view>{{n</view>"}});
  const State broken = WaitPast(second.version);
  EXPECT_EQ(broken.key, "shop-2") << "the last good build stays served";
  ASSERT_EQ(broken.messages.size(), 1u);
  EXPECT_NE(broken.messages[0].find("pages/a/a.qvml:1:7: "), std::string::npos)
      << broken.messages[0];
  EXPECT_NE(Get("/app-service.js")->body.find("n: 22"), std::string::npos);
  EXPECT_NE(Get("/")->body.find("pages/a/a.qvml:1:7: "), std::string::npos)
      << "a reloaded tab shows the problem too";

  // Still broken: the script of this change is not served either.
  WriteTree(work_ / "shop", {{"pages/a/a.js", "Page({data: {n: 333}});"}});
  const State still_broken = WaitPast(broken.version);
  EXPECT_EQ(still_broken.key, "shop-2");
  EXPECT_EQ(still_broken.messages, broken.messages);
  EXPECT_NE(Get("/app-service.js")->body.find("n: 22"), std::string::npos);

  WriteTree(work_ / "shop", {{"pages/a/a.qvml", "<view>{{n}}!</view>"}});
  const State fixed = WaitPast(still_broken.version);
  EXPECT_EQ(fixed.key, "shop-3");
  EXPECT_TRUE(fixed.messages.empty());
  EXPECT_NE(Get("/app-service.js")->body.find("n: 333"), std::string::npos);

  EXPECT_EQ(Get("/.qvapkg/other")->status, 404);

  // A page's console output, at a place in the service script, is printed
  // at the place in the source it came from.
  const std::string service = Get("/app-service.js")->body;
  const std::size_t code = service.find("n: 333");
  ASSERT_NE(code, std::string::npos);
  const std::size_t line_start = service.rfind('\n', code) + 1;
  const int line = 1 + static_cast<int>(std::count(service.begin(), service.begin() + code, '\n'));
  const std::string place = "/app-service.js:" + std::to_string(line) + ":" +
                            std::to_string(code - line_start + 1);
  const std::string report = R"({"entries": [{"frame": "service", "level": "log", "text": "hello \u001b[2J", "at": "http://127.0.0.1)" +
                             place + R"("}]})";
  const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
  const httplib::Result posted =
      client_->Post("/.qvapkg/log", {{"Origin", origin}}, report, "application/json");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(posted->body, R"({"entries":[{}]})") << "a log line is no error for the banner";
  // An error thrown there, and a template binding that failed in a view, are
  // printed with their line of code, and the tab's banner gets the same.
  const std::string errors =
      R"j({"entries": [{"frame": "service", "level": "uncaught", "text": "Uncaught TypeError: x", )j"
      R"j("at": "http://127.0.0.1)j" + place + R"j(", "stack": "TypeError: x\n    at onLoad (http://127.0.0.1)j" +
      place + R"j()\n    at boot (http://127.0.0.1/script/service.js:9:1)"},)j"
      R"j({"frame": "pages/a/a", "level": "error", "text": "[qv view] pages/a/a.qvml:1:9: {{n}} failed", )j"
      R"j("at": "http://127.0.0.1/script/view.js:5:5"},)j"
      R"j({"frame": "pages/a/a", "level": "error", "text": "../../etc/passwd:1:1: not a file the build compiled"}]})j";
  const httplib::Result reported =
      client_->Post("/.qvapkg/log", {{"Origin", origin}}, errors, "application/json");
  ASSERT_TRUE(reported);
  EXPECT_EQ(reported->status, 200);
  Json::Value located;
  ASSERT_TRUE(Json::Reader().parse(reported->body, located)) << reported->body;
  ASSERT_EQ(located["entries"].size(), 3u) << reported->body;
  const Json::Value& thrown = located["entries"][0];
  EXPECT_EQ(thrown["place"].asString().rfind("pages/a/a.js:1:", 0), 0u) << reported->body;
  EXPECT_NE(thrown["frame"].asString().find("> 1 | Page({data: {n: 333}});"), std::string::npos)
      << reported->body;
  ASSERT_EQ(thrown["stack"].size(), 2u) << reported->body;
  EXPECT_TRUE(thrown["stack"][0]["own"].asBool());
  EXPECT_FALSE(thrown["stack"][1]["own"].asBool()) << "the runtime's own frame";
  EXPECT_EQ(located["entries"][1]["place"], "pages/a/a.qvml:1:9");
  EXPECT_EQ(located["entries"][1]["frame"].asString(),
            "  > 1 | <view>{{n}}!</view>\n      |         ^");
  EXPECT_EQ(located["entries"][2]["place"], "") << "a place the build did not compile is not read";
  const httplib::Result foreign =
      client_->Post("/.qvapkg/log", {{"Origin", "http://evil.example"}}, report, "application/json");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  // A report nested past any the reader takes is refused, and the server
  // answers on.
  for (const int depth : {65, 5000}) {
    const std::string deep = R"({"entries": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
    const httplib::Result refused =
        client_->Post("/.qvapkg/log", {{"Origin", origin}}, deep, "application/json");
    ASSERT_TRUE(refused) << depth;
    EXPECT_EQ(refused->status, 400) << depth;
  }
  ASSERT_TRUE(Get("/app-service.js"));

  // A tab still waiting does not hold up the stop.
  httplib::Client waiter("127.0.0.1", port_);
  std::thread waiting([&] {
    waiter.Get(("/.qvapkg/watch?since=" + std::to_string(fixed.version)).c_str());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  child_->Signal(SIGINT);
  EXPECT_EQ(child_->Wait(), 0);
  waiting.join();
  const std::string terminal = child_->ErrorOutput();
  EXPECT_NE(terminal.find("pages/a/a.qvml:1:7: "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("still serving the last good build"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("pages/a/a.js:1:"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("[service] console.log: hello ?[2J"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("[service] error: Uncaught TypeError: x\n      > 1 | Page({data: {n: 333}});\n"),
            std::string::npos) << terminal;
  EXPECT_NE(terminal.find("pages/a/a.qvml:1:9: [pages/a/a] console.error: [qv view] pages/a/a.qvml:1:9: {{n}} failed\n"
                          "      > 1 | <view>{{n}}!</view>\n"
                          "          |         ^\n"),
            std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("evil"), std::string::npos);
  EXPECT_FALSE(fs::exists(PackageFile("shop-3"))) << "a session's packages go with it";
}

// An edit the open pages take in place is still a whole build: the package
// served after it is the one `qvapkg build` writes from the same source, and
// the styles the tab is sent with the news are those of its pages.
TEST_F(ServeWatchTest, ABuildTakenInPlaceIsTheOneQvapkgBuildWrites) {
  Start();
  const State first = WaitPast(0);
  const std::string style = ".a::after { content: \"</script>\"; color: red; }\n";
  WriteTree(work_ / "shop", {{"pages/a/a.qvss", style}, {"app.qvss", ".app {}"}});
  // The two files may be built in one save or in two, as the second one is
  // written after the first was closed: the news of the last build carries
  // both styles.
  Json::Value state;
  std::uint64_t since = first.version;
  for (int build = 0; build < 2; ++build) {
    const httplib::Result answer = Get("/.qvapkg/watch?since=" + std::to_string(since));
    ASSERT_TRUE(answer);
    ASSERT_TRUE(Json::Reader().parse(answer->body, state)) << answer->body;
    since = state["version"].asUInt64();
    const Json::Value& texts = state["inPlace"]["styleTexts"];
    if (texts["app"].asString() == ".app {}" && texts["pages"]["pages/a/a"].asString() == style) break;
  }
  const Json::Value& change = state["inPlace"];
  ASSERT_TRUE(change.isObject()) << state.toStyledString();
  EXPECT_TRUE(change["styles"].asBool());
  EXPECT_EQ(change["styleTexts"]["pages"]["pages/a/a"].asString(), style);
  EXPECT_EQ(change["styleTexts"]["app"].asString(), ".app {}");
  // A tab opened now takes the build as it is, without the news of it.
  const std::string shell = Get("/")->body;
  EXPECT_NE(shell.find("\"key\":\"" + state["key"].asString() + "\""), std::string::npos) << shell;
  EXPECT_EQ(shell.find("color: red"), std::string::npos) << shell;

  const fs::path built = work_ / "built.qvapkg";
  ToolProcess build({"build", work_ / "shop", "-o", built});
  ASSERT_EQ(build.Wait(), 0) << build.ErrorOutput();
  EXPECT_EQ(ReadFileBytes(PackageFile(state["key"].asString())), ReadFileBytes(built));
}

TEST_F(ServeWatchTest, UntilAFirstBuildSucceedsTheShellShowsTheProblems) {
  WriteTree(work_ / "shop", {{"pages/a/a.qvml", "<view>"}});
  Start();
  const State failed = WaitPast(0);
  EXPECT_EQ(failed.key, "");
  ASSERT_EQ(failed.messages.size(), 1u);
  const httplib::Result shell = Get("/");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->status, 200);
  // The page carries the message (with its code frame) as script data,
  // with "<" and line breaks escaped.
  const std::string message = std::regex_replace(
      std::regex_replace(failed.messages[0], std::regex("<"), "\\u003c"), std::regex("\n"),
      "\\n");
  EXPECT_NE(shell->body.find(message), std::string::npos) << shell->body;
  EXPECT_EQ(Get("/app-service.js")->status, 503);

  WriteTree(work_ / "shop", {{"pages/a/a.qvml", "<view></view>"}});
  EXPECT_EQ(WaitPast(failed.version).key, "shop-1");
  EXPECT_EQ(Get("/app-service.js")->status, 200);
}

TEST_F(ServeWatchTest, NamesWhatIsWrong) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string message;
    int exit_status;  // 2 for a wrong command line
  };
  const std::vector<Case> cases = {
      {"no folder", {"serve", "--watch", work_ / "gone"}, "gone: not a folder", 1},
      {"a package as well",
       {"serve", "--watch", work_ / "shop", work_ / "x.qvapkg"},
       "give no package FILE with it", 2},
      {"nothing to serve", {"serve"}, "give the package FILE to serve, or --watch", 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const ToolResult result = RunTool(test.arguments);
    EXPECT_EQ(result.exit_status, test.exit_status);
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace qvapkg::testing
