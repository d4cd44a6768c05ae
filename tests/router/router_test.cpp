#include "router/router.h"

#include <gtest/gtest.h>
#include <json/reader.h>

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

}  // namespace
}  // namespace qvapkg
