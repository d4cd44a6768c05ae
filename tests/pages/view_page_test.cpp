#include "pages/view_page.h"

#include <gtest/gtest.h>

#include <string>

#include "support/routing.h"

namespace qvapkg {
namespace {

using testing::BuiltinText;
using testing::HiddenBuiltinFile;
using testing::MakeFiles;
using testing::ReplaceAll;
using testing::Route;
using testing::Routed;
using testing::StoredText;

constexpr const char* kPageHtml =
    "<div>page</div><script>a();</script><script src=\"x.js\">no();</script>"
    "<script>b();</script>";

// A package's own view template that shows every fill in one line.
constexpr const char* kTagLine =
    "P={{= _.path}};F={{= _.inject_js}};V={{= _.version}},{{= _.version}};"
    "S={{= _.set_css_to_head_js}}";

Json::Value Pages(std::initializer_list<const char*> pages) {
  Json::Value config(Json::objectValue);
  config["pages"] = Json::Value(Json::arrayValue);
  for (const char* page : pages) config["pages"].append(page);
  return config;
}

const Json::Value kConfig =
    Pages({"pages/index/index", "pages/index/index.html", "pages/plain"});

TEST(ViewPageTest, FillsFrameVersionStyleScriptAndPath) {
  FileStore files = MakeFiles({{"/template/view.html", kTagLine},
                               {"/page-frame.qvjs", "frame();"},
                               {"/pages/index/index.html", kPageHtml}});
  const Routed page = Route("/app/pages/index/index.qvml", files, kConfig);
  EXPECT_TRUE(page.ok);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.mime, "text/html");
  EXPECT_EQ(page.body,
            "P=/pages/index/index;F=frame();;V=1.0.0.0,1.0.0.0;S=a();b();");
  EXPECT_EQ(StoredText(files, "/pages/index/index.qvjs"), "a();b();");
}

TEST(ViewPageTest, QvmlHtmlAndBarePathsNameTheSamePage) {
  FileStore files = MakeFiles({{"/template/view.html", kTagLine},
                               {"/pages/index/index.html", kPageHtml}});
  const std::string expected =
      "P=/pages/index/index;F=;V=1.0.0.0,1.0.0.0;S=a();b();";
  for (const char* path :
       {"/app/pages/index/index.qvml", "/app/pages/index/index.html",
        "/app/pages/index/index"}) {
    std::string page;
    ASSERT_TRUE(BuildViewPage(path, page, files)) << path;
    EXPECT_EQ(page, path == std::string("/app/pages/index/index")
                        ? "P=/pages/index/index;F=;V=1.0.0.0,1.0.0.0;S="
                        : expected)
        << path;
  }
  // The listed ".html" page is routed to its view page too.
  EXPECT_EQ(Route("/app/pages/index/index.html", files, kConfig).body,
            expected);
}

TEST(ViewPageTest, StyleScriptIsCachedOnTheFirstRequest) {
  FileStore files = MakeFiles({{"/template/view.html", kTagLine},
                               {"/pages/index/index.html", kPageHtml}});
  const Routed first = Route("/app/pages/index/index.qvml", files, kConfig);
  files["/pages/index/index.html"] = Bytes();  // no longer read
  const Routed second = Route("/app/pages/index/index.qvml", files, kConfig);
  EXPECT_EQ(second.body, first.body);
  EXPECT_NE(second.body.find("S=a();b();"), std::string::npos);
}

TEST(ViewPageTest, PackageStyleScriptIsUsedAsItIs) {
  FileStore files = MakeFiles({{"/template/view.html", kTagLine},
                               {"/pages/index/index.html", kPageHtml},
                               {"/pages/index/index.qvjs", "own();"}});
  EXPECT_EQ(Route("/app/pages/index/index.qvml", files, kConfig).body,
            "P=/pages/index/index;F=;V=1.0.0.0,1.0.0.0;S=own();");
  EXPECT_EQ(StoredText(files, "/pages/index/index.qvjs"), "own();");
}

TEST(ViewPageTest, PageWithoutHtmlFileCachesAnEmptyScript) {
  FileStore files = MakeFiles({{"/template/view.html", kTagLine}});
  // Neither ending: the page name is its own style path.
  EXPECT_EQ(Route("/app/pages/plain", files, kConfig).body,
            "P=/pages/plain;F=;V=1.0.0.0,1.0.0.0;S=");
  EXPECT_EQ(StoredText(files, "/pages/plain"), "");

  EXPECT_EQ(Route("/app/pages/index/index.qvml", files, kConfig).body,
            "P=/pages/index/index;F=;V=1.0.0.0,1.0.0.0;S=");
  EXPECT_EQ(StoredText(files, "/pages/index/index.qvjs"), "");
  EXPECT_EQ(files.size(), 3u);
}

TEST(ViewPageTest, LaterFillsReachIntoTheInsertedPageFrame) {
  // The frame's version tag is filled; its path tag is not, because the
  // path tag of the template comes first.
  FileStore files =
      MakeFiles({{"/template/view.html", kTagLine},
                 {"/page-frame.qvjs", "[{{= _.version}}|{{= _.path}}]"}});
  EXPECT_EQ(Route("/app/pages/plain", files, kConfig).body,
            "P=/pages/plain;F=[1.0.0.0|{{= _.path}}];V=1.0.0.0,1.0.0.0;S=");
}

TEST(ViewPageTest, BuiltinTemplateBeginsWithTheByteOrderMark) {
  FileStore files = MakeFiles({{"/page-frame.qvjs", "frame();"},
                               {"/pages/index/index.html", kPageHtml}});
  const Routed page = Route("/app/pages/index/index.qvml", files, kConfig);

  std::string expected = BuiltinText("/template/view.html");
  expected = ReplaceAll(expected, "{{= _.inject_js}}", "frame();");
  expected = ReplaceAll(expected, "{{= _.version}}", "1.0.0.0");
  expected = ReplaceAll(expected, "{{= _.set_css_to_head_js}}", "a();b();");
  expected = ReplaceAll(expected, "{{= _.path}}", "/pages/index/index");
  EXPECT_EQ(page.body, expected);
  EXPECT_EQ(page.body.substr(0, 3), "\xEF\xBB\xBF");
  for (const char* part :
       {"var __path__ = '/pages/index/index';",
        "window.__pageFrameStartTime__ = Date.now();\nframe();\n"
        "window.__pageFrameEndTime__ = Date.now();",
        "// qvl:css\na();b();\n</script>",
        "src=\"/script/ViewBridge.js?v=1.0.0.0\"",
        "src=\"/script/view.js?v=1.0.0.0\""}) {
    EXPECT_NE(page.body.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(page.body.find("{{"), std::string::npos);
}

TEST(ViewPageTest, NoPageFrameLeavesOnlyTheTimeStamps) {
  FileStore files;
  const Routed page = Route("/app/pages/plain", files, kConfig);
  EXPECT_NE(page.body.find("<script>\nwindow.__pageFrameStartTime__ = "
                           "Date.now();\n\nwindow.__pageFrameEndTime__ = "
                           "Date.now();\n</script>"),
            std::string::npos);
}

TEST(ViewPageTest, NoViewTemplateFailsWithOutputUntouched) {
  const HiddenBuiltinFile no_view("/template/view.html");
  FileStore files = MakeFiles({{"/pages/index/index.html", kPageHtml}});
  std::string text = "before";
  EXPECT_FALSE(BuildViewPage("/app/pages/index/index.qvml", text, files));
  EXPECT_EQ(text, "before");
  Bytes out{'x'};
  EXPECT_FALSE(ServeViewPage("/app/pages/index/index.qvml", out, files));
  EXPECT_EQ(out, Bytes{'x'});
  // Nothing is cached either.
  EXPECT_EQ(files.size(), 1u);
}

}  // namespace
}  // namespace qvapkg
