// A loaded package answers its pages through OpenUrl: the app shell, the
// service page and script, and the view page of a configured page.
#include <gtest/gtest.h>

#include <string>

#include "support/package_builder.h"
#include "support/package_directory.h"
#include "support/response.h"

namespace qvapkg {
namespace {

using testing::Request;
using testing::Response;

// Installs a fresh package under its own key before each test. The package has no ready-made page
// frame, so the view page depends on the frame being built from the two scripts, and its page
// keeps its script inside the HTML.
class PageRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = testing::UniqueKey("pages");
    testing::InstallPackage(
        key_,
        testing::BuildPackage(
            {{"/app-config.json",
              R"({"pages":["pages/index/index"],"tabBar":{"position":"top"}})"},
             {"/app-service.js", "App({});"},
             {"/page-frame.js", "frame();"},
             {"/app-qvss.js", "styles();"},
             {"/pages/index/index.html",
              "<view/><script>pageStyle();</script>"}}));
  }
  std::string key_;
};

// The configuration names no root, yet the shell must show the one listed page as root. In the
// view page the built frame reads frame();;, a line feed and styles();, where the second semicolon
// is the one added between the scripts. The page's own script comes out of its HTML and is also
// served alone as a .qvjs file.
TEST_F(PageRequestsTest, ShellServiceAndViewPages) {
  const Response shell = Request(key_, "/");
  EXPECT_TRUE(shell.ok);
  EXPECT_EQ(shell.status, 200);
  EXPECT_EQ(shell.mime, "text/html");
  EXPECT_NE(shell.body.find("var __root__ = 'pages/index/index';"),
            std::string::npos);
  EXPECT_NE(shell.body.find("class=\"tabbar-root tabbar-root-top\""),
            std::string::npos);

  const Response service = Request(key_, "/appservice");
  EXPECT_EQ(service.status, 200);
  // The opening brace matters: it shows that the package's configuration was read, as a page
  // without one would have null here.
  EXPECT_NE(service.body.find("var __qvConfig = {"), std::string::npos);

  const Response script = Request(key_, "/app-service.js");
  EXPECT_EQ(script.mime, "application/javascript");
  EXPECT_EQ(script.body, "App({});");

  // The query never changes the answer.
  const Response view = Request(key_, "/app/pages/index/index.qvml", "v=1");
  EXPECT_TRUE(view.ok);
  EXPECT_EQ(view.status, 200);
  EXPECT_EQ(view.mime, "text/html");
  EXPECT_TRUE(view.body.starts_with("\xEF\xBB\xBF<!DOCTYPE html>"));
  for (const char* part :
       {"var __path__ = '/pages/index/index';",
        "Date.now();\nframe();;\nstyles();\nwindow.__pageFrameEndTime__",
        "// qvl:css\npageStyle();\n"}) {
    EXPECT_NE(view.body.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(Request(key_, "/pages/index/index.qvjs").body, "pageStyle();");
}

}  // namespace
}  // namespace qvapkg
