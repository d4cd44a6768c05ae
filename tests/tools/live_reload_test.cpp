// What serve --watch puts into the pages it serves: the watching script and
// the state of the builds, which no build message may break out of.
#include "live_reload.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>

namespace qvapkg::tool {
namespace {

// The text of the first script element that the page's watching script is in.
std::string WatchScriptElement(const std::string& page) {
  const std::size_t start = page.find("<script>");
  const std::size_t end = page.find("</script>", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return page.substr(start + 8, end - start - 8);
}

TEST(LiveReloadPageTest, NoMessageTextEndsOrChangesTheScriptElement) {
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
    for (const std::string& page :
         {NoBuildYetPage(state),
          WithLiveReloadScript("<html><body><p>app</p></body></html>", state)}) {
      const std::string script = WatchScriptElement(page);
      // Inside a script element, "<!--" and "<script" switch the browser to a
      // state where "</script>" no longer ends it; the state must hold no "<".
      const std::size_t data = script.rfind("})(");
      ASSERT_NE(data, std::string::npos) << page;
      const std::string json = script.substr(data + 3, script.size() - data - 3 - 2);
      EXPECT_EQ(json.find('<'), std::string::npos) << json;
      EXPECT_EQ(script.substr(script.size() - 2), ");");
      Json::Value value;
      std::istringstream in(json);
      std::string errors;
      ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << json;
      EXPECT_EQ(value["messages"][0].asString(), message) << "the message arrives unchanged";
    }
  }
}

TEST(LiveReloadPageTest, TheScriptGoesAtTheEndOfTheBody) {
  BuildState state;
  state.key = "k-1";
  const std::string page = WithLiveReloadScript("<html><body><p>app</p></body></html>", state);
  EXPECT_LT(page.find("<p>app</p>"), page.find("<script>"));
  EXPECT_LT(page.find("</script>"), page.find("</body>"));
}

}  // namespace
}  // namespace qvapkg::tool
