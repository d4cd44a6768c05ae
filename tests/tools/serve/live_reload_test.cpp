// What serve --watch puts into the pages it serves: the watching script and
// the state of the builds, which no build message may break out of; and how
// a waiting tab learns of the next build.
#include "serve/live_reload.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>

namespace qvapkg::tool {
namespace {

// The text of the script element that the page's watching script is in.
std::string WatchScriptElement(const std::string& page) {
  // A page may hold several scripts, so the search runs backwards from the watch URL to the
  // nearest opening tag before it.
  const std::size_t start = page.rfind("<script>", page.find("/.qvapkg/watch?since="));
  // The first end tag after the start is where a browser would end the element too, so a message
  // that closed it early would cut the returned text short.
  const std::size_t end = page.find("</script>", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  // 8 is the length of "<script>".
  return page.substr(start + 8, end - start - 8);
}

TEST(LiveReloadPageTest, NoMessageTextEndsOrChangesTheScriptElement) {
  // The last message is there because HTML accepts an end tag in any letter case and with a space
  // before the ">".
  const std::vector<std::string> hostile = {
      "pages/a/a.qvml:1:1: </script><img src=x onerror=alert(1)>",
      "pages/a/a.qvml:1:1: <!-- then <script> then </script>",
      "pages/a/a.qvml:1:1: <!--<script",
      "</SCRIPT >",
  };
  for (const std::string& message : hostile) {
    SCOPED_TRACE(message);
    BuildState state;
    state.version = 3;
    state.key = "shop-1";
    state.messages = {message};
    // The state reaches the browser both in the page shown before the first build and in an app
    // page, so each message goes through both.
    for (const std::string& page :
         {NoBuildYetPage(state),
          WithLiveReloadScript("<html><body><p>app</p></body></html>", state)}) {
      const std::string script = WatchScriptElement(page);
      // Inside a script element, "<!--" and "<script" switch the browser to a
      // state where "</script>" no longer ends it; the state must hold no "<".
      const std::size_t data = script.rfind("})(");
      ASSERT_NE(data, std::string::npos) << page;
      // The script ends with "})(", the state as JSON, and ");". With a script of 20 characters
      // and data at 10, the JSON starts at 13 and is 5 long, which leaves the last 2 for ");".
      const std::string json = script.substr(data + 3, script.size() - data - 3 - 2);
      EXPECT_EQ(json.find('<'), std::string::npos) << json;
      EXPECT_EQ(script.substr(script.size() - 2), ");");
      Json::Value value;
      std::istringstream in(json);
      std::string errors;
      ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << json;
      // Dropping the "<" would pass the check above but fail here: it has to be written as an
      // escape that JSON parsing turns back into the same character.
      EXPECT_EQ(value["messages"][0].asString(), message) << "the message arrives unchanged";
    }
  }
}

TEST(LiveReloadPageTest, TheScriptGoesAtTheEndOfTheBody) {
  BuildState state;
  state.key = "k-1";
  const std::string page = WithLiveReloadScript("<html><body><p>app</p></body></html>", state);
  const std::size_t watch = page.find("/.qvapkg/watch");
  EXPECT_LT(page.find("<p>app</p>"), watch);
  // Searching from watch skips the end tags of earlier scripts. If the watch script were missing,
  // both searches would give npos, which is not below the position of the body's end, and the
  // check would fail.
  EXPECT_LT(page.find("</script>", watch), page.find("</body>"));
}

TEST(LiveReloadReportTest, PrintsEachEntryAtItsPlaceInTheSource) {
  // Line 1 of the bundle: columns 0 and 4 from a.js 1:1 and 1:5; line 2 from
  // a.js line 2.
  auto map = std::make_shared<compiler::SourceMap>();
  ASSERT_TRUE(map->Read(R"({"version": 3, "sources": ["pages/a/a.js"], "mappings": "AAAA,IAAI;AACJ"})"));
  struct Case {
    const char* label;
    std::string body;
    std::string printed;
  };
  // A place maps to the nearest mapped column at or before it: 2:3 in the bundle becomes 2:1, and
  // 1:6, which is column 5 counted from 0, falls to the entry at 4 and becomes 1:5. A query after
  // app-service.js does not prevent this, and stack lines of another script stay as sent. Each
  // control character becomes one "?", C1 ones included, while U+00A0, just past that range, is
  // kept.
  const std::vector<Case> cases = {
      {"console call",
       R"({"entries": [{"frame": "service", "level": "log", "text": "hi", "at": "http://127.0.0.1:9/app-service.js:2:3"}]})",
       "pages/a/a.js:2:1: [service] console.log: hi\n"},
      {"uncaught error with its stack",
       R"({"entries": [{"frame": "pages/a/a", "level": "uncaught", "text": "Uncaught TypeError: x",)"
       R"( "at": "http://h/app-service.js?v=1:1:6", "stack": "TypeError: x\n    at f (http://h/app-service.js?v=1:1:6)\n    at http://h/script/service.js:9:9"}]})",
       "pages/a/a.js:1:5: [pages/a/a] error: Uncaught TypeError: x\n"
       "        at f (pages/a/a.js:1:5)\n        at http://h/script/service.js:9:9\n"},
      {"place the map does not hold",
       R"({"entries": [{"frame": "service", "level": "info", "text": "x", "at": "http://h/app-service.js:99:1"}]})",
       "http://h/app-service.js:99:1: [service] console.info: x\n"},
      {"no place", R"({"entries": [{"frame": "service", "level": "warn", "text": "w"}]})",
       "[service] console.warn: w\n"},
      {"terminal control characters",
       R"({"entries": [{"frame": "service", "level": "log", "text": "a\u001b[31mb\r"}]})",
       "[service] console.log: a?[31mb?\n"},
      {"several entries",
       R"({"entries": [{"frame": "s", "level": "log", "text": "1"}, {"frame": "s", "level": "log", "text": "2"}]})",
       "[s] console.log: 1\n[s] console.log: 2\n"},
      {"C1 control characters",
       R"({"entries": [{"frame": "service", "level": "log", "text": "a\u009b31mb\u0085c\u00a0"}]})",
       "[service] console.log: a?31mb?c\u00a0\n"},
      {"not a report", "[1, 2", "[browser] a page sent a report that is not {\"entries\": [...]}\n"},
      {"nested deeper than a report may",
       R"({"entries": [{"frame": "s", "level": "log", "text": "x", "at": )" +
           std::string(kReportNesting, '[') + std::string(kReportNesting, ']') + "}]}",
       "[browser] a page sent a report that is not {\"entries\": [...]}\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    std::ostringstream terminal;
    LiveReload live(terminal);
    // The map has to be published before the report comes in, since the places in a report are
    // looked up in it.
    live.PublishBuild("k-1", std::nullopt, map);
    const bool taken = live.ReportFromBrowser(test.body);
    EXPECT_EQ(terminal.str(), test.printed);
    // ReportFromBrowser returns false just for the rows that print the "[browser]" line, so the
    // expected result is derived from the expected text.
    EXPECT_EQ(taken, test.printed.find("[browser]") == std::string::npos);
  }
}

TEST(LiveReloadReportTest, EveryPageGetsTheReporterFirstAndOnlyTheShellTheBannerAndTheWatcher) {
  BuildState state;
  state.key = "k-1";
  const std::string view =
      WithLiveReloadScript("<html><head><script>page()</script></head></html>", state, "/app/pages/a/a.qvml");
  // The reporter must run before the page's own script, or it would miss what that script logs or
  // throws while loading.
  EXPECT_LT(view.find("/.qvapkg/log"), view.find("page()"));
  EXPECT_EQ(view.find("/.qvapkg/watch"), std::string::npos);
  EXPECT_EQ(view.find("qvapkg-runtime-error"), std::string::npos);
  // The path in the last argument differs here: "/" gets all three scripts, while the view's path
  // above gets the reporter alone.
  const std::string shell = WithLiveReloadScript("<html><head></head><body></body></html>", state, "/");
  EXPECT_NE(shell.find("/.qvapkg/log"), std::string::npos);
  EXPECT_NE(shell.find("/.qvapkg/watch"), std::string::npos);
  EXPECT_LT(shell.find("/.qvapkg/log"), shell.find("qvapkg-runtime-error"));
  // No script holds text that would end its element early.
  const auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = shell.find(text); at != std::string::npos; at = shell.find(text, at + 1)) ++n;
    return n;
  };
  // This page had no script of its own, so the three are all added ones. "</script" does not count
  // as "<script", because the slash comes between; a further match of either would be text inside
  // a script.
  EXPECT_EQ(count("<script"), 3u);
  EXPECT_EQ(count("</script"), 3u);
  EXPECT_EQ(count("<!--"), 0u);
}

// Each subscriber is told once, of the first change after the version it
// knows, unless it left first; Close tells everyone, later ones at once.
TEST(LiveReloadSubscriptionTest, TellsEachWaiterOnceOfTheNextChange) {
  std::ostringstream terminal;
  LiveReload live(terminal);
  live.PublishBuild("app-1");
  // The counts are read right after each call without waiting, so a callback that is due must have
  // run before Subscribe, PublishFailure or Close returns.
  int current = 0, behind = 0, left = 0, late = 0;
  live.Subscribe(live.Current().version, [&] { ++current; });
  live.Subscribe(0, [&] { ++behind; });
  const LiveReload::Subscription leaving =
      live.Subscribe(live.Current().version, [&] { ++left; });
  EXPECT_EQ(current, 0);
  EXPECT_EQ(behind, 1);  // it missed a build already: told at once

  live.Unsubscribe(leaving);
  // A failed build is a change of state as well, so it wakes the waiters just as a finished one
  // does.
  live.PublishFailure({"a.qvml:1: broken"});
  EXPECT_EQ(current, 1);
  // A second change shows that a waiter is dropped once told: current and behind both stay at 1.
  live.PublishBuild("app-2");
  EXPECT_EQ(current, 1);
  EXPECT_EQ(behind, 1);
  EXPECT_EQ(left, 0);

  live.Subscribe(live.Current().version, [&] { ++late; });
  live.Close();
  EXPECT_EQ(late, 1);
  // After Close even a waiter that knows the current version is told at once, as it would
  // otherwise wait for a build that is not coming.
  live.Subscribe(live.Current().version, [&] { ++late; });
  EXPECT_EQ(late, 2);
}

}  // namespace
}  // namespace qvapkg::tool
