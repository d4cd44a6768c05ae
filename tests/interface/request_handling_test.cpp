#include <gtest/gtest.h>

#include "interface/package_registry.h"
#include "support/package_builder.h"
#include "support/package_directory.h"
#include "support/response.h"

namespace qvapkg {
namespace {

using testing::BuildPackage;
using testing::InstallPackage;
using testing::Request;
using testing::Response;
using testing::UniqueKey;

class RequestHandlingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = UniqueKey("serve");
    InstallPackage(key_, BuildPackage({{"/a.js", "alert(1)"},
                                       {"/empty.txt", ""},
                                       {"/noext", "plain"}}));
  }
  std::string key_;
};

TEST_F(RequestHandlingTest, StoredFileIsCopiedExactly) {
  const Response r = Request(key_, "/a.js");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "alert(1)");
  EXPECT_EQ(r.len, 8);
  EXPECT_EQ(r.mime, "application/javascript");
}

TEST_F(RequestHandlingTest, NothingServedIsA404WithTextHtml) {
  const Response r = Request(key_, "/missing.js");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body_null);
  EXPECT_EQ(r.len, 0);
  EXPECT_FALSE(r.mime_null);
  EXPECT_EQ(r.mime, "text/html");
  EXPECT_EQ(r.mime_len, 9);
  EXPECT_EQ(r.status, 404);
}

TEST_F(RequestHandlingTest, EmptyFileIsServedAsANullBody) {
  const Response r = Request(key_, "/empty.txt");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.body_null);
  EXPECT_EQ(r.len, 0);
  EXPECT_EQ(r.mime, "text/plain");
  EXPECT_EQ(r.status, 200);
}

TEST_F(RequestHandlingTest, BuiltinFilesAndTheDefaultType) {
  EXPECT_EQ(Request(key_, "/noext").mime, "text/html");
  const Response css = Request(key_, "/app/css/app.css");
  EXPECT_TRUE(css.ok);
  EXPECT_EQ(css.mime, "text/css");
}

}  // namespace
}  // namespace qvapkg
