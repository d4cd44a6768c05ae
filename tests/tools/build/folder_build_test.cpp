/*
 * Builds a small app folder in process and checks what comes out, first through RunBuild and
 * BuildFromFolder, then through SourceWatcher. The fixture writes a one-page app below a temporary
 * root, the tests edit files in it, and the build reads it back from disk. In the watcher tests
 * the first Poll gives the initial build, and later outcomes tell what changed since the last good
 * one, so the order of writes and polls is part of each test. A successful outcome carries the
 * entries to serve and, where open pages can take the change without a reload, an in_place
 * description of it.
 */
#include "build/folder_build.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include <fstream>
#include <sstream>
#include <thread>

#include "build/source_watcher.h"

namespace qvapkg::compiler {
namespace {

// A name no other run on this machine uses at the same time.
std::string UniqueSuffix() {
  // Joins clock ticks and a random number, so two runs that start on the same tick still differ
  // unless their random numbers match too.
  return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
         std::to_string(std::random_device{}());
}

namespace fs = std::filesystem;

// A stream that could not be opened yields an empty string, not an error, so a missing file reads
// like an empty one.
std::string ReadAll(std::ifstream& in) {
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// GoogleTest makes a new fixture object for each test, so root_ and the app below it are not
// shared between tests.
class SourceFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qvapkg-build-" + UniqueSuffix());
    // Clears leftovers under the same name, so a build sees just the files written below; a path
    // that does not exist is no error here.
    fs::remove_all(root_);
    // The app has no style and no data to start with; tests that need them write them before or
    // after the watcher is made.
    Write("src/app.json", "{\"pages\": [\"pages/a/a\"]}");
    Write("src/pages/a/a.qvml", "<view>{{n}}</view>");
    Write("src/pages/a/a.js", "Page({});");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces the whole file and creates its parent folders. The temporary stream closes at the end
  // of its statement, so the text has left the stream's buffer before a build or poll that
  // follows.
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
  ASSERT_GT(package.size(), 18u);
  // Where char is signed, the byte 0xBE reads as -66 and would not equal 190, hence the cast.
  EXPECT_EQ(static_cast<unsigned char>(package[0]), 0xBE);
  EXPECT_NE(out.str().find("app.qvapkg"), std::string::npos);
}

TEST_F(SourceFolderTest, AFailedBuildReportsPlacesAndKeepsTheOldPackage) {
  // Gives the failing build an earlier package that it could damage; the last check reads it back.
  Write("app.qvapkg", "previous");
  Write("src/pages/a/a.qvml", "<view>\n  {{n\n</view>");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunBuild(root_ / "src", root_ / "app.qvapkg", out, err), 1);
  // The binding opens on the template's second line after two spaces, hence 2:3. The forward
  // slashes of generic_string are part of the expected message.
  const std::string expected_place = (root_ / "src/pages/a/a.qvml").generic_string() + ":2:3: ";
  EXPECT_NE(err.str().find(expected_place), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("nothing written"), std::string::npos);
  EXPECT_EQ(Read("app.qvapkg"), "previous");
}

TEST_F(SourceFolderTest, AMissingFolderIsAProblemToo) {
  tool::PackageContents package;
  std::vector<std::string> messages;
  EXPECT_FALSE(BuildFromFolder(root_ / "nowhere", package, messages));
  // Stops here unless there is exactly one message, since indexing an empty vector below would be
  // undefined.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("is not a folder"), std::string::npos);
}

TEST_F(SourceFolderTest, WatcherRebuildsOnlyAfterAChange) {
  using Kind = WatchOutcome::Kind;
  // The time given to polls that follow a save. Polls that expect no change pass a short time or
  // none, so they do not slow the test.
  constexpr std::chrono::seconds kSaveShows{5};
  SourceWatcher watcher(root_ / "src");
  const WatchOutcome first = watcher.Poll();
  ASSERT_EQ(first.kind, Kind::kBuilt);
  EXPECT_EQ(first.entries.entries.count("/pages/a/a.html"), 1u);
  // The first poll built without any edit; this one shows that the same state is not built twice.
  EXPECT_EQ(watcher.Poll(std::chrono::milliseconds{50}).kind, Kind::kUnchanged);

  // The tag <view> fills columns 1 to 6, so the unterminated binding starts at column 7 and the
  // message says 1:7.
  Write("src/pages/a/a.qvml", "<view>{{n</view>");
  const WatchOutcome broken = watcher.Poll(kSaveShows);
  ASSERT_EQ(broken.kind, Kind::kFailed);
  ASSERT_EQ(broken.messages.size(), 1u);
  EXPECT_NE(broken.messages[0].find("a.qvml:1:7: "), std::string::npos) << broken.messages[0];
  EXPECT_EQ(watcher.Poll().kind, Kind::kUnchanged);  // no retry without a change

  Write("src/pages/a/a.qvml", "<view>{{n + 1}}</view>");
  const WatchOutcome fixed = watcher.Poll(kSaveShows);
  ASSERT_EQ(fixed.kind, Kind::kBuilt);
  // in_place is an optional, so it must hold a value before it is read. The failed build in
  // between does not cost the pages their in-place update.
  ASSERT_TRUE(fixed.in_place);
  EXPECT_TRUE(fixed.in_place->templates);
  // The template's expression ends up in the page frame script, so finding it there shows that the
  // entries come from the repaired text.
  EXPECT_NE(fixed.entries.entries.at("/page-frame.js").find("n + 1"), std::string::npos);
}

TEST_F(SourceFolderTest, WatcherTellsWhatOpenPagesCanTakeInPlace) {
  using Kind = WatchOutcome::Kind;
  constexpr std::chrono::seconds kSaveShows{5};
  // Written before the watcher exists, so they belong to the first build and the cases below edit
  // known files. The page script requires the module, which makes it part of the app.
  Write("src/pages/a/a.qvss", ".a { color: red; }");
  Write("src/utils/n.js", "module.exports = 1;");
  Write("src/pages/a/a.js", "require('../../utils/n.js'); Page({});");
  SourceWatcher watcher(root_ / "src");
  ASSERT_EQ(watcher.Poll().kind, Kind::kBuilt);
  // The files saved in one round and the outcome expected for them. The last three fields are not
  // compared when in_place is false.
  struct Case {
    std::vector<std::string> files;
    bool in_place;
    bool templates;
    bool styles;
    std::vector<std::string> scripts;
  };
  // One watcher goes through the cases in order, so each outcome is relative to the build of the
  // case before, and files written in earlier rounds stay, except the probe file.
  const Case cases[] = {
      {{"src/pages/a/a.qvss"}, true, false, true, {}},
      // An editor's probe file, written and removed while it saves.
      {{"src/pages/a/4913", "src/pages/a/a.qvss"}, true, false, true, {}},
      {{"src/app.qvss", "src/pages/a/a.qvss"}, true, false, true, {}},
      {{"src/pages/a/a.qvss", "src/pages/a/a.js"}, true, false, true, {"pages/a/a.js"}},
      {{"src/pages/a/a.qvml"}, true, true, false, {}},
      {{"src/pages/a/a.js"}, true, false, false, {"pages/a/a.js"}},
      // The service decides whether a module it cannot redefine alone can
      // be taken: it is named like any other.
      {{"src/utils/n.js"}, true, false, false, {"utils/n.js"}},
      {{"src/images/new.png"}, false, false, false, {}},
      {{"src/pages/a/a.json"}, false, false, false, {}},
  };
  int round = 0;
  for (const Case& c : cases) {
    // The round number goes into the written text, so each save is a real change: round 4 writes a
    // width of 4px to the style and "// 4" to the script.
    ++round;
    for (const std::string& file : c.files) {
      const std::string n = std::to_string(round);
      if (file.ends_with(".qvss")) Write(file, ".a { width: " + n + "px; }");
      else if (file.ends_with("n.js")) Write(file, "module.exports = " + n + ";");
      else if (file.ends_with(".js")) Write(file, "require('../../utils/n.js'); Page({}); // " + n);
      else if (file.ends_with(".qvml")) Write(file, "<view>" + n + "</view>");
      else if (file.ends_with(".json")) Write(file, "{\"navigationBarTitleText\": \"" + n + "\"}");
      else Write(file, n);
    }
    // Removal waits until all files of the round are written, so the probe file comes and goes
    // around the save of the style.
    for (const std::string& file : c.files) {
      if (file.ends_with("4913")) fs::remove(root_ / file);
    }
    const WatchOutcome outcome = watcher.Poll(kSaveShows);
    ASSERT_EQ(outcome.kind, Kind::kBuilt) << c.files[0];
    ASSERT_EQ(outcome.in_place.has_value(), c.in_place) << c.files[0];
    if (!c.in_place) continue;
    EXPECT_EQ(outcome.in_place->templates, c.templates) << c.files[0];
    EXPECT_EQ(outcome.in_place->styles, c.styles) << c.files[0];
    EXPECT_EQ(outcome.in_place->scripts, c.scripts) << c.files[0];
    // The templates and styles the pages take are those of the entries
    // served.
    ASSERT_EQ(outcome.in_place->page_frame != nullptr, c.templates) << c.files[0];
    if (c.templates) {
      EXPECT_EQ(*outcome.in_place->page_frame,
                PageFrameOfEntry(outcome.entries.entries.at("/page-frame.js")));
    }
    ASSERT_EQ(outcome.in_place->style_texts != nullptr, c.styles) << c.files[0];
    if (c.styles) {
      EXPECT_EQ(outcome.in_place->style_texts->pages.at("pages/a/a"),
                StyleOfEntry(outcome.entries.entries.at("/pages/a/a.html")));
      // An exact match, so the app's style is not mixed in: round 3 writes the same rule to
      // app.qvss and to the page, and the page's text still holds it once.
      EXPECT_EQ(outcome.in_place->style_texts->pages.at("pages/a/a"),
                ".a { width: " + std::to_string(round) + "px; }");
    }
  }
}

// A page's HTML carries the data its script starts with too: a save of that
// data changes the page's script for the open pages, not its style.
TEST_F(SourceFolderTest, WatcherTellsAStyleOnlyWhenOneDiffers) {
  using Kind = WatchOutcome::Kind;
  constexpr std::chrono::seconds kSaveShows{5};
  Write("src/pages/a/a.js", "Page({ data: { n: 1 } });");
  SourceWatcher watcher(root_ / "src");
  ASSERT_EQ(watcher.Poll().kind, Kind::kBuilt);
  Write("src/pages/a/a.js", "Page({ data: { n: 2 } });");
  const WatchOutcome data = watcher.Poll(kSaveShows);
  ASSERT_EQ(data.kind, Kind::kBuilt);
  ASSERT_TRUE(data.in_place);
  // The page has no style file yet, so nothing about its style can differ, and style_texts stays
  // null along with the flag.
  EXPECT_FALSE(data.in_place->styles);
  EXPECT_EQ(data.in_place->style_texts, nullptr);
  EXPECT_EQ(data.in_place->scripts, std::vector<std::string>{"pages/a/a.js"});
  // A page's first style file counts as a style change and can be taken in place, though the file
  // is new to the folder.
  Write("src/pages/a/a.qvss", ".a { color: red; }");
  const WatchOutcome style = watcher.Poll(kSaveShows);
  ASSERT_TRUE(style.in_place);
  EXPECT_TRUE(style.in_place->styles);
  ASSERT_NE(style.in_place->style_texts, nullptr);
  EXPECT_EQ(style.in_place->style_texts->pages.at("pages/a/a"), ".a { color: red; }");
}

TEST_F(SourceFolderTest, WatcherTellsEveryChangeSinceTheLastGoodBuild) {
  using Kind = WatchOutcome::Kind;
  constexpr std::chrono::seconds kSaveShows{5};
  SourceWatcher watcher(root_ / "src");
  ASSERT_EQ(watcher.Poll().kind, Kind::kBuilt);
  // The closing parenthesis of the Page call is missing, so this build fails.
  Write("src/pages/a/a.js", "Page({ data: { n: 1 } }");
  ASSERT_EQ(watcher.Poll(kSaveShows).kind, Kind::kFailed);
  // The template itself is good, but the script is still broken, so the build fails again and this
  // edit must be remembered.
  Write("src/pages/a/a.qvml", "<view>{{n}}!</view>");
  ASSERT_EQ(watcher.Poll(kSaveShows).kind, Kind::kFailed);
  Write("src/pages/a/a.js", "Page({ data: { n: 1 } });");
  const WatchOutcome fixed = watcher.Poll(kSaveShows);
  ASSERT_EQ(fixed.kind, Kind::kBuilt);
  ASSERT_TRUE(fixed.in_place);
  // The last save touched just the script. The template edit made between the two failures has to
  // be reported as well, or open pages would keep the old template.
  EXPECT_TRUE(fixed.in_place->templates);
  EXPECT_EQ(fixed.in_place->scripts, std::vector<std::string>{"pages/a/a.js"});
}

// An install writes node_modules in bursts, with pauses while it fetches:
// the watcher builds once, after the folder settles.
TEST_F(SourceFolderTest, AnInstallDuringAWatchGivesOneBuild) {
  using Kind = WatchOutcome::Kind;
  SourceWatcher watcher(root_ / "src");
  ASSERT_EQ(watcher.Poll().kind, Kind::kBuilt);
  std::thread install([this] {
    Write("src/package.json", "{\"dependencies\": {\"left\": \"1.0.0\"}}");
    // Five bursts of 20 files, each followed by 300 ms, take at least 1.5 seconds, so the poll
    // below begins while files are still arriving.
    for (int burst = 0; burst < 5; ++burst) {
      for (int file = 0; file < 20; ++file) {
        Write("src/node_modules/left/lib/f" + std::to_string(burst) + "-" + std::to_string(file) +
                  ".js",
              "module.exports = " + std::to_string(file) + ";");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds{300});
    }
  });
  const WatchOutcome outcome = watcher.Poll(std::chrono::seconds{10});
  // Joined before any check: an ASSERT that returned early would destroy a running thread object,
  // which ends the program, and the thread uses the fixture.
  install.join();
  EXPECT_EQ(outcome.kind, Kind::kBuilt);
  EXPECT_FALSE(outcome.in_place);
  // Had the poll above returned between two bursts, the files written after it would show up here
  // as a second build.
  EXPECT_EQ(watcher.Poll(std::chrono::milliseconds{1500}).kind, Kind::kUnchanged);
}

}  // namespace
}  // namespace qvapkg::compiler
