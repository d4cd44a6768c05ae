/*
 * Checks building a source folder into a package, fingerprinting the folder and rebuilding it when
 * it changes. Each test gets its own temporary folder holding a small one-page app, edits files in
 * it and looks at what the build, the fingerprint or the watcher then reports. The watcher test
 * depends on its order of edits and polls, since each poll is judged against the state left by the
 * one before.
 */
#include "compiler/build_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include <fstream>
#include <sstream>
#include <sstream>

#include "compiler/source_fingerprint.h"
#include "compiler/source_watcher.h"

namespace qvapkg::compiler {
namespace {

// A name no other run on this machine uses at the same time.
std::string UniqueSuffix() {
  return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
         std::to_string(std::random_device{}());
}

namespace fs = std::filesystem;

// Gives an empty string for a file that is empty or could not be opened, so a missing package
// shows up as a failed comparison or size check.
std::string ReadAll(std::ifstream& in) {
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SourceFolderTest : public ::testing::Test {
 protected:
  // The smallest app the tests need: a page list, one template and one script. The fingerprint
  // test counts on there being exactly three files under src.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qvapkg-build-" + UniqueSuffix());
    fs::remove_all(root_);
    Write("src/app.json", "{\"pages\": [\"pages/a/a\"]}");
    Write("src/pages/a/a.qvml", "<view>{{n}}</view>");
    Write("src/pages/a/a.js", "Page({});");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates missing parent folders and replaces an existing file. The stream is a temporary, so
  // the file is closed by the end of the statement and the next step sees its full content.
  void Write(const std::string& relative, const std::string& content) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  std::string Read(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    return ReadAll(in);
  }

  fs::path root_;
};

TEST_F(SourceFolderTest, BuildWritesThePackage) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunBuild(root_ / "src", root_ / "app.qvapkg", out, err), 0) << err.str();
  const std::string package = Read("app.qvapkg");
  // More than the 18 header bytes, so there is at least an index; being an assertion, it also
  // guards the access to package[0].
  ASSERT_GT(package.size(), 18u);
  // The cast matters where char is signed: the byte 0xBE would otherwise compare as -66.
  EXPECT_EQ(static_cast<unsigned char>(package[0]), 0xBE);
  EXPECT_NE(out.str().find("app.qvapkg"), std::string::npos);
}

TEST_F(SourceFolderTest, AFailedBuildReportsPlacesAndKeepsTheOldPackage) {
  Write("app.qvapkg", "previous");
  Write("src/pages/a/a.qvml", "<view>\n  {{n\n</view>");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunBuild(root_ / "src", root_ / "app.qvapkg", out, err), 1);
  // Lines and columns count from 1: the unclosed binding opens on the second line after two
  // spaces, hence 2:3.
  const std::string expected_place = (root_ / "src/pages/a/a.qvml").generic_string() + ":2:3: ";
  EXPECT_NE(err.str().find(expected_place), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("nothing written"), std::string::npos);
  EXPECT_EQ(Read("app.qvapkg"), "previous");
}

TEST_F(SourceFolderTest, AMissingFolderIsAProblemToo) {
  tool::PackageContents package;
  std::vector<std::string> messages;
  EXPECT_FALSE(BuildFromFolder(root_ / "nowhere", package, messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("is not a folder"), std::string::npos);
}

TEST_F(SourceFolderTest, FingerprintChangesWithSourcesButNotHiddenFiles) {
  const SourceFingerprint before = TakeSourceFingerprint(root_ / "src");
  EXPECT_EQ(before.size(), 3u);
  // Covers both a hidden file and an ordinary file inside a hidden folder; neither may alter the
  // fingerprint.
  Write("src/.a.qvml.swp", "editor state");
  Write("src/.git/HEAD", "ref");
  EXPECT_EQ(TakeSourceFingerprint(root_ / "src"), before);
  Write("src/pages/a/a.qvml", "<view>{{n}}!</view>");
  EXPECT_NE(TakeSourceFingerprint(root_ / "src"), before);
  const SourceFingerprint edited = TakeSourceFingerprint(root_ / "src");
  Write("src/images/new.png", "x");
  // Adding a file in a new folder raises the count by one, so the folder itself gets no entry.
  EXPECT_EQ(TakeSourceFingerprint(root_ / "src").size(), edited.size() + 1);
  EXPECT_TRUE(TakeSourceFingerprint(root_ / "nowhere").empty());
}

TEST_F(SourceFolderTest, WatcherRebuildsOnlyAfterAChange) {
  using Kind = WatchOutcome::Kind;
  SourceWatcher watcher(root_ / "src");
  // The first poll builds although nothing has been edited since the watcher was made; the second,
  // with no edit between, must not.
  const WatchOutcome first = watcher.Poll();
  ASSERT_EQ(first.kind, Kind::kBuilt);
  EXPECT_EQ(first.entries.entries.count("/pages/a/a.html"), 1u);
  EXPECT_EQ(watcher.Poll().kind, Kind::kUnchanged);

  Write("src/pages/a/a.qvml", "<view>{{n</view>");
  const WatchOutcome broken = watcher.Poll();
  ASSERT_EQ(broken.kind, Kind::kFailed);
  ASSERT_EQ(broken.messages.size(), 1u);
  EXPECT_NE(broken.messages[0].find("a.qvml:1:7: "), std::string::npos) << broken.messages[0];
  EXPECT_EQ(watcher.Poll().kind, Kind::kUnchanged);  // no retry without a change

  Write("src/pages/a/a.qvml", "<view>{{n + 1}}</view>");
  const WatchOutcome fixed = watcher.Poll();
  ASSERT_EQ(fixed.kind, Kind::kBuilt);
  // The edited expression must turn up in the generated frame script, which shows that the rebuild
  // used the new text.
  EXPECT_NE(fixed.entries.entries.at("/page-frame.js").find("n + 1"), std::string::npos);
}

}  // namespace
}  // namespace qvapkg::compiler
