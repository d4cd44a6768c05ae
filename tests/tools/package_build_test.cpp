// build as a user runs it: a source folder in, a package the library serves
// out; a faulty folder gives located messages and no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "library_loader.h"
#include "package_install.h"
#include "support/package_directory.h"
#include "tool_process.h"
#include "tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

// A sound app with one page, which the tests build as it is or with some files overwritten. The
// image holds plain text, so its bytes give no hint of the type expected for it.
const Tree kGoodApp = {
    {"app.json", R"({"pages": ["pages/a/a"], "window": {"navigationBarTitleText": "A"}})"},
    {"app.js", "App({});"},
    {"pages/a/a.qvml", "<view class=\"count\">{{n}}</view>"},
    {"pages/a/a.qvss", ".count { width: 375rpx; }"},
    {"pages/a/a.js", "Page({data: {n: 1}});"},
    {"images/dot.png", "not really a picture"},
};

// One response, copied out of the library's buffers. The status stays -1 when the library refuses
// a request before answering, which keeps a refusal apart from a 404.
struct Answer {
  std::int32_t status = -1;
  std::string mime;
  std::string body;
};

// Loads the library once for the whole suite and gives each test a temporary folder of its own.
// Packages are built by running the tool and read back through the library loaded into this
// process.
class BuildTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_ = new tool::QvapkgLibrary;
    std::string error;
    ASSERT_TRUE(tool::LoadQvapkgLibrary(tool::LibraryCandidates({}), *library_, error))
        << error;
  }
  static void TearDownTestSuite() { delete library_; }

  void SetUp() override { work_ = MakeTemporaryFolder("qvapkg-build"); }
  void TearDown() override { fs::remove_all(work_); }

  static Answer Get(const std::string& key, const char* path) {
    Answer answer;
    std::uint8_t* data = nullptr;
    char* mime = nullptr;
    std::int32_t len = 0;
    std::int32_t mime_len = 0;
    library_->open_url(key.c_str(), path, "", &data, &len, &mime, &mime_len,
                       &answer.status);
    // Both outputs stay null on a refusal, so the strings are filled only from real buffers. The
    // length is passed along because a body may hold NUL bytes.
    if (data != nullptr) answer.body.assign(reinterpret_cast<char*>(data), len);
    if (mime != nullptr) answer.mime.assign(mime, mime_len);
    // The library allocated both buffers, so they go back through its own function, and only after
    // the copies above are made.
    library_->free_apk_data(data);
    library_->free_apk_data(mime);
    return answer;
  }

  static tool::QvapkgLibrary* library_;
  fs::path work_;
};
tool::QvapkgLibrary* BuildTest::library_ = nullptr;

TEST_F(BuildTest, ASourceFolderBecomesAPackageTheLibraryServes) {
  WriteTree(work_ / "src", kGoodApp);
  const fs::path package = work_ / "app.qvapkg";
  const ToolResult build = RunTool({"build", work_ / "src", "-o", package});
  ASSERT_EQ(build.exit_status, 0) << build.err;
  EXPECT_NE(build.out.find("app.qvapkg"), std::string::npos) << build.out;

  const std::string key = UniqueKey("build");
  std::string error;
  // The library finds a package by its key, so every Get below depends on this install having
  // worked.
  ASSERT_TRUE(tool::InstallPackage(package, key, error)) << error;

  const Answer shell = Get(key, "/");
  EXPECT_EQ(shell.status, 200);
  EXPECT_NE(shell.body.find("\"pages\":[\"pages/a/a\"]"), std::string::npos) << shell.body;
  EXPECT_NE(shell.body.find("__root__ = 'pages/a/a'"), std::string::npos) << shell.body;

  const Answer view = Get(key, "/app/pages/a/a.qvml");
  EXPECT_EQ(view.status, 200);
  EXPECT_NE(view.body.find("375rpx"), std::string::npos) << "the page's style";
  EXPECT_NE(view.body.find("\"count\""), std::string::npos) << "the page's template";

  const Answer service = Get(key, "/app-service.js");
  EXPECT_EQ(service.status, 200);
  // The source has no spaces inside the braces and this text has them: the script is printed anew
  // by the build, and the check depends on that formatting.
  EXPECT_NE(service.body.find("Page({ data: { n: 1 } });"), std::string::npos) << service.body;

  const Answer image = Get(key, "/images/dot.png");
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.mime, "image/png");
  EXPECT_EQ(image.body, "not really a picture");
}

TEST_F(BuildTest, AFaultySourceWritesNothingAndSaysWhereAndWhat) {
  struct Case {
    const char* label;
    Tree changes;
    std::string message;
  };
  // The first case pins the position: the "{{" that is never closed follows a newline and two
  // spaces, hence 2:3. The others pin only the file blamed, which for a listed page without files
  // is app.json.
  const std::vector<Case> cases = {
      {"unterminated binding", {{"pages/a/a.qvml", "<view>\n  {{n\n</view>"}},
       "src/pages/a/a.qvml:2:3: "},
      {"unclosed element", {{"pages/a/a.qvml", "<view>\n<text>x</view>"}},
       "src/pages/a/a.qvml:"},
      {"page without its files", {{"app.json", R"({"pages": ["pages/a/a", "pages/b/b"]})"}},
       "src/app.json"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    // Start again from the sound app, so that a file added by one case cannot reach the next.
    fs::remove_all(work_ / "src");
    WriteTree(work_ / "src", kGoodApp);
    WriteTree(work_ / "src", test.changes);
    // Each fault is built twice, with no package in place and with an earlier one, since a failed
    // build must neither create a file nor touch the old one.
    for (const bool earlier_package : {false, true}) {
      const fs::path package = work_ / "app.qvapkg";
      fs::remove(package);
      if (earlier_package) WriteTree(work_, {{"app.qvapkg", "earlier"}});
      const ToolResult build = RunTool({"build", work_ / "src", "-o", package});
      EXPECT_EQ(build.exit_status, 1);
      EXPECT_NE(build.err.find(test.message), std::string::npos) << build.err;
      EXPECT_NE(build.err.find("nothing written"), std::string::npos) << build.err;
      EXPECT_EQ(fs::exists(package), earlier_package);
      if (earlier_package) {
        EXPECT_EQ(ReadFileText(package), "earlier");
      }
      EXPECT_FALSE(fs::exists(work_ / "app.qvapkg.partial"));
    }
  }
}

}  // namespace
}  // namespace qvapkg::testing
