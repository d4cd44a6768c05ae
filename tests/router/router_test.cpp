#include "router/router.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <random>
#include <string>
#include <vector>

#include "base/replace_suffix.h"
#include "rules/entry_names.h"
#include "support/package_builder.h"

namespace qvapkg {
namespace {

using testing::ToString;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

Json::Value Pages(std::initializer_list<Json::Value> pages) {
  Json::Value config(Json::objectValue);
  Json::Value& list = config["pages"] = Json::Value(Json::arrayValue);
  for (const Json::Value& page : pages) list.append(page);
  return config;
}

TEST(IsPagePathTest, Table) {
  const Json::Value config =
      Pages({"pages/index/index", Json::Value(), true, 5, "/lead"});
  const struct {
    const char* path;
    bool page;
  } cases[] = {
      {"/app/pages/index/index.qvml", true},
      {"/app/pages/index/index", true},
      {"pages/index/index", true},
      {"/app/pages/index/index.html", false},
      {"/app/pages/index/index.qvml.qvml", false},
      {"/pages/index/index", false},
      {"/app/", true},          // the null element's text is empty
      {"/app/true.qvml", true},  // scalars count by their text form
      {"/app/5", true},
      {"/app//lead", true},
      {"/app/app/lead", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPagePath(c.path, config), c.page) << c.path;
  }
}

TEST(IsPagePathTest, NoUsablePageList) {
  Json::Value not_an_array(Json::objectValue);
  not_an_array["pages"] = "pages/a";
  Json::Value nested = Pages({});
  nested["pages"].append(Json::Value(Json::arrayValue));
  nested["pages"].append(Json::Value(Json::objectValue));
  for (const Json::Value& config :
       {Json::Value(), Json::Value(Json::objectValue), not_an_array, nested}) {
    EXPECT_FALSE(IsPagePath("/app/pages/a", config));
  }
}

class RouteRequestTest : public ::testing::Test {
 protected:
  bool Route(const std::string& path, const Json::Value& config = {}) {
    ResponseBody body;
    mime_ = "text/html";
    status_ = 0;
    const bool result =
        RouteRequest(path, body, mime_, status_, files_, config);
    body_.assign(body.bytes().begin(), body.bytes().end());
    return result;
  }
  FileStore files_{{"/pages/index/index.html", B("<p>compiled</p>")},
                   {"/data", B("raw")},
                   {"/app-config.json", B("{}")}};
  Bytes body_;
  std::string mime_;
  std::int32_t status_ = 0;
};

TEST_F(RouteRequestTest, StoredAndBuiltinFiles) {
  const struct {
    const char* path;
    const char* mime;
  } cases[] = {
      {"/app/pages/index/index.html", "text/html"},
      {"/data", "text/html"},
      {"/app-config.json", "text/html"},
      {"/app/css/app.css", "text/css"},
      {"/images/loading.gif", "image/gif"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Route(c.path)) << c.path;
    EXPECT_EQ(status_, 200) << c.path;
    EXPECT_EQ(mime_, c.mime) << c.path;
    EXPECT_FALSE(body_.empty()) << c.path;
  }
  Route("/app/pages/index/index.html");
  EXPECT_EQ(ToString(body_), "<p>compiled</p>");
}

TEST_F(RouteRequestTest, NothingFoundIs404WithMimeUntouched) {
  for (const char* path : {"/nothing.js", "", "/APP-CONFIG.JSON"}) {
    EXPECT_FALSE(Route(path)) << path;
    EXPECT_EQ(status_, 404) << path;
    EXPECT_EQ(mime_, "text/html") << path;
    EXPECT_TRUE(body_.empty()) << path;
  }
}

// The style path a view page of the path caches its script under, worked
// out here from the page-name rules rather than taken from the builder.
std::string StylePathOf(std::string path) {
  StripAppPathPrefix(path);
  ReplaceSuffix(path, ".qvml", ".html");
  ReplaceSuffix(path, ".html", ".qvjs");
  return path;
}

// The view pages of a sealed store, whose style entries were reserved at
// load and are published beside readers, against the same requests on a
// store that is never sealed and takes each style script with a plain
// insert: every answer, and what every style path then resolves to, must
// agree, whatever the page list and the order of the requests.
TEST(ReserveStyleCachesTest, SealedStoreAnswersAsAnUnsealedOne) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto pick = [&](std::initializer_list<const char*> pieces) {
    return std::string(pieces.begin()[random() % pieces.size()]);
  };
  const auto random_name = [&] {
    std::string name;
    for (std::size_t n = 1 + random() % 4; n > 0; --n) {
      name += pick({"a", "b", "/", "\\", "app/", "/app/", ".qvml", ".html",
                    ".qvjs", "."});
    }
    return name;
  };
  for (int round = 0; round < 300; ++round) {
    Json::Value config = Pages({});
    std::vector<std::string> paths;
    for (std::size_t n = 1 + random() % 5; n > 0; --n) {
      const std::string page = random_name();
      config["pages"].append(page);
      for (const std::string& base : {"/app/" + page, page}) {
        paths.push_back(base);
        paths.push_back(base + ".qvml");
      }
    }
    if (random() % 4 == 0) config["pages"].append(Json::Value(7));
    for (int n = 0; n < 4; ++n) paths.push_back("/app/" + random_name());
    FileStore plain;
    for (const std::string& path : paths) {
      if (random() % 3 == 0) {
        plain[StylePathOf(path).replace(0, 0, random() % 2 ? "." : "")] =
            B("stored style of " + path);
      }
      std::string page = path;
      StripAppPathPrefix(page);
      ReplaceSuffix(page, ".qvml", ".html");
      plain[page] = B("<script>s('" + path + "')</script>");
    }
    FileStore sealed(plain);
    ReserveStyleCaches(sealed, config);
    sealed.Seal();

    std::shuffle(paths.begin(), paths.end(), random);
    for (const std::string& path : paths) {
      SCOPED_TRACE("round " + std::to_string(round) + " path " + path);
      ResponseBody body[2];
      std::string mime[2] = {"text/html", "text/html"};
      std::int32_t status[2] = {200, 200};
      const bool plain_ok =
          RouteRequest(path, body[0], mime[0], status[0], plain, config);
      const bool sealed_ok =
          RouteRequest(path, body[1], mime[1], status[1], sealed, config);
      ASSERT_EQ(plain_ok, sealed_ok);
      ASSERT_EQ(status[0], status[1]);
      ASSERT_EQ(mime[0], mime[1]);
      ASSERT_TRUE(std::ranges::equal(body[0].bytes(), body[1].bytes()));
      for (const std::string& other : paths) {
        const Bytes* a = FindFile(StylePathOf(other), plain, true);
        const Bytes* b = FindFile(StylePathOf(other), sealed, true);
        ASSERT_EQ(a == nullptr, b == nullptr) << StylePathOf(other);
        if (a != nullptr) {
          ASSERT_EQ(*a, *b) << StylePathOf(other);
        }
      }
    }
  }
}

}  // namespace
}  // namespace qvapkg
