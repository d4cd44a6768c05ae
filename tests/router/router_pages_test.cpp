// The router's page branches: the three fixed paths and the view pages of
// listed pages, ahead of the stored-file step.
#include "router/router.h"

#include <gtest/gtest.h>

#include <string>

#include "support/routing.h"

namespace qvapkg {
namespace {

using testing::HiddenBuiltinFile;
using testing::MakeFiles;
using testing::Route;
using testing::Routed;

constexpr const char* kBom = "\xEF\xBB\xBF";

Json::Value ListedPages() {
  Json::Value config(Json::objectValue);
  config["pages"].append("pages/index/index");
  config["pages"].append("pages/stored");
  return config;
}

FileStore PackageFiles() {
  return MakeFiles({{"/app-service.js", "service();"},
                    {"/pages/index/index.html", "<p>compiled</p>"},
                    {"/pages/other.qvml", "other page source"},
                    {"/pages/stored", "stored under a page name"},
                    {"/APPSERVICE", "stored in capitals"},
                    {"/appservice/", "stored with a slash"}});
}

bool IsViewPage(const Routed& routed) { return routed.body.starts_with(kBom); }

bool IsIndexPage(const Routed& routed) {
  return routed.body.find("__qvConfig__ = ") != std::string::npos &&
         !IsViewPage(routed);
}

bool IsServicePage(const Routed& routed) {
  return routed.body.find("var __qvConfig = ") != std::string::npos;
}

TEST(RouterPagesTest, FixedPathsMatchExactly) {
  FileStore files = PackageFiles();
  // The preset type shows which branches set the type themselves.
  const std::string preset = "preset/type";

  Routed routed = Route("/", files, ListedPages(), preset);
  EXPECT_TRUE(routed.ok);
  EXPECT_EQ(routed.status, 200);
  EXPECT_EQ(routed.mime, "text/html");
  EXPECT_TRUE(IsIndexPage(routed));

  routed = Route("/appservice", files, ListedPages(), preset);
  EXPECT_TRUE(routed.ok);
  EXPECT_EQ(routed.status, 200);
  EXPECT_EQ(routed.mime, "text/html");
  EXPECT_TRUE(IsServicePage(routed));

  routed = Route("/app-service.js", files, ListedPages(), preset);
  EXPECT_TRUE(routed.ok);
  EXPECT_EQ(routed.status, 200);
  EXPECT_EQ(routed.mime, "application/javascript");
  EXPECT_EQ(routed.body, "service();");

  // Any other spelling is a stored-file request.
  const struct {
    const char* path;
    const char* body;  // null: nothing served
  } others[] = {
      {"/APPSERVICE", "stored in capitals"},
      {"/appservice/", "stored with a slash"},
      {"/AppService", nullptr},
      {"/app-service.js/", nullptr},
      {"/APP-SERVICE.JS", nullptr},
      {"//", nullptr},
      {"/index.html", nullptr},
  };
  for (const auto& c : others) {
    routed = Route(c.path, files, ListedPages());
    EXPECT_EQ(routed.ok, c.body != nullptr) << c.path;
    EXPECT_EQ(routed.status, c.body ? 200 : 404) << c.path;
    EXPECT_EQ(routed.body, c.body ? c.body : "") << c.path;
    EXPECT_EQ(routed.mime, "text/html") << c.path;
  }
}

TEST(RouterPagesTest, OnlyListedPagesUnderAppGetViewPages) {
  FileStore files = PackageFiles();
  const struct {
    const char* path;
    bool view;
    const char* body;  // the stored file served instead, or null for 404
  } cases[] = {
      {"/app/pages/index/index.qvml", true, nullptr},
      {"/app/pages/index/index", true, nullptr},
      {"/app/pages/stored", true, nullptr},
      {"/app/pages/index/index.html", false, "<p>compiled</p>"},
      {"/app/pages/other.qvml", false, "other page source"},
      {"/app/pages/missing.qvml", false, nullptr},
      {"/APP/pages/index/index.qvml", false, nullptr},
      {"/pages/index/index.qvml", false, nullptr},
      {"/app/pages/index/index.qvml/", false, nullptr},
  };
  for (const auto& c : cases) {
    const Routed routed = Route(c.path, files, ListedPages());
    EXPECT_EQ(IsViewPage(routed), c.view) << c.path;
    EXPECT_EQ(routed.ok, c.view || c.body != nullptr) << c.path;
    EXPECT_EQ(routed.status, routed.ok ? 200 : 404) << c.path;
    if (!c.view) {
      EXPECT_EQ(routed.body, c.body ? c.body : "") << c.path;
    }
  }
  EXPECT_EQ(Route("/app/pages/index/index.qvml", files, ListedPages()).mime,
            "text/html");
}

TEST(RouterPagesTest, NullConfigServesFixedPathsAndFilesButNoViewPages) {
  FileStore files = PackageFiles();
  EXPECT_TRUE(IsIndexPage(Route("/", files)));
  EXPECT_TRUE(IsServicePage(Route("/appservice", files)));
  EXPECT_EQ(Route("/app-service.js", files).body, "service();");

  const Routed page = Route("/app/pages/index/index.qvml", files);
  EXPECT_FALSE(page.ok);
  EXPECT_EQ(page.status, 404);
  const Routed stored = Route("/app/pages/stored", files);
  EXPECT_TRUE(stored.ok);
  EXPECT_EQ(stored.body, "stored under a page name");
}

TEST(RouterPagesTest, UnbuildableViewFallsBackToTheStoredFile) {
  const HiddenBuiltinFile no_view("/template/view.html");
  FileStore files = PackageFiles();

  // A served file answers 200 even though the view page failed first.
  const Routed stored = Route("/app/pages/stored", files, ListedPages());
  EXPECT_TRUE(stored.ok);
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(stored.body, "stored under a page name");

  const Routed missing =
      Route("/app/pages/index/index.qvml", files, ListedPages());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.mime, "text/html");
  EXPECT_EQ(missing.body, "");
}

}  // namespace
}  // namespace qvapkg
