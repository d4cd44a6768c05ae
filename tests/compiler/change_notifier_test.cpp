/*
 * Checks that the notifier reports the paths that changed below a folder, ignores hidden and
 * excluded ones, and lists folders it cannot read. Every test works on a fresh temporary tree that
 * is filled before the notifier is made, so the setup files do not count as changes. Changes are
 * made first and then collected with Wait.
 */
#include "compiler/change_notifier.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The limit for waits that follow a real change; the short 30 ms wait is for when nothing is
// expected.
constexpr milliseconds kEventsArrive{5000};

class ChangeNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qvapkg-notify-" + std::to_string(std::random_device{}()));
    fs::remove_all(root_);
    Write("app.json", "{}");
    Write("pages/a/a.qvml", "<view/>");
    Write("served/old.qvapkg", "x");
  }
  void TearDown() override {
    // A folder without permissions cannot be emptied, so access is restored before the removal.
    // The error code absorbs the failure in tests that never made the locked folder.
    std::error_code ec;
    fs::permissions(root_ / "pages/locked", fs::perms::owner_all, ec);
    fs::remove_all(root_);
  }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  fs::path root_;
};

TEST_F(ChangeNotifierTest, NamesWhatChangedAndNothingElse) {
  ChangeNotifier notifier(root_, {root_ / "served"});
  EXPECT_TRUE(notifier.Wait(milliseconds{30}).empty()) << "nothing changed yet";
  struct Case {
    const char* label;
    std::function<void()> change;
    std::set<std::string> paths;
  };
  // The cases run in order on one tree and build on each other: the third writes into the folder
  // the second made, and the rename moves the file the third wrote.
  const std::vector<Case> cases = {
      {"a save", [&] { Write("pages/a/a.qvml", "<text/>"); }, {"pages/a/a.qvml"}},
      {"a new folder with files", [&] { Write("pages/b/b.qvml", "<view/>"); },
       {"pages/b", "pages/b/b.qvml"}},
      {"a file in the new folder", [&] { Write("pages/b/b.js", "Page({});"); }, {"pages/b/b.js"}},
      {"a rename", [&] { fs::rename(root_ / "pages/b/b.js", root_ / "pages/b/c.js"); },
       {"pages/b/b.js", "pages/b/c.js"}},
      {"a removal", [&] { fs::remove(root_ / "app.json"); }, {"app.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.change();
    const SourceChanges changes = notifier.Wait(kEventsArrive);
    EXPECT_FALSE(changes.everything);
    // The sets must match exactly, so a rename has to report both its old and its new name in one
    // wait.
    EXPECT_EQ(changes.paths, c.paths);
  }
  // Hidden names and the excluded folder never count; the next save does.
  Write(".git/HEAD", "ref");
  Write("pages/.a.qvml.swp", "editor");
  Write("served/new.qvapkg", "y");
  // Gives the wait something to report; had a hidden or excluded path counted, it would appear
  // beside app.json in the set.
  Write("app.json", "{}");
  EXPECT_EQ(notifier.Wait(kEventsArrive).paths, std::set<std::string>{"app.json"});
  EXPECT_TRUE(notifier.Problems().empty());
}

TEST_F(ChangeNotifierTest, AFolderThatCannotBeReadIsAProblemNamingIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  Write("pages/locked/x.qvml", "<view/>");
  // Locked before the notifier is made, so that its first look at the tree meets the unreadable
  // folder.
  fs::permissions(root_ / "pages/locked", fs::perms::none);
  ChangeNotifier notifier(root_, {});
  ASSERT_EQ(notifier.Problems().size(), 1u);
  EXPECT_NE(notifier.Problems()[0].find("pages/locked: cannot be read"), std::string::npos)
      << notifier.Problems()[0];
  fs::permissions(root_ / "pages/locked", fs::perms::owner_all);
  // Restoring the permissions is itself the change waited for, after which the problem must be
  // gone.
  notifier.Wait(kEventsArrive);
  EXPECT_TRUE(notifier.Problems().empty());
}

}  // namespace
}  // namespace qvapkg::compiler
