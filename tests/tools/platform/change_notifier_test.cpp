#include "platform/change_notifier.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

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
    std::error_code ec;
    fs::permissions(root_ / "tree/pages/locked", fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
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
    EXPECT_EQ(changes.paths, c.paths);
  }
  // Hidden names and the excluded folder never count; the next save does.
  Write(".git/HEAD", "ref");
  Write("pages/.a.qvml.swp", "editor");
  Write("served/new.qvapkg", "y");
  Write("app.json", "{}");
  EXPECT_EQ(notifier.Wait(kEventsArrive).paths, std::set<std::string>{"app.json"});
  EXPECT_TRUE(notifier.Problems().empty());
}

// A save whose events have all arrived when the notifier looks is one
// result, however it was written: the file closed after writing, written
// under another name and renamed into place, or renamed away before the
// new one is written (the steps of editors' saves).
TEST_F(ChangeNotifierTest, ASaveQueuedWholeIsOneResult) {
  ChangeNotifier notifier(root_, {root_ / "served"});
  struct Case {
    const char* label;
    std::function<void()> save;
    std::set<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"written in place", [&] { Write("app.json", "{\"a\": 1}"); }, {"app.json"}},
      {"written aside and renamed",
       [&] {
         Write("app.json.tmp", "{}");
         fs::rename(root_ / "app.json.tmp", root_ / "app.json");
       },
       {"app.json.tmp", "app.json"}},
      {"old one renamed away first",
       [&] {
         fs::rename(root_ / "app.json", root_ / "app.json~");
         Write("app.json", "{}");
         fs::remove(root_ / "app.json~");
       },
       {"app.json", "app.json~"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.save();
    EXPECT_EQ(notifier.Wait(kEventsArrive).paths, c.paths);
    EXPECT_TRUE(notifier.Wait(milliseconds{20}).empty()) << "the save came in two results";
  }
}

// What a folder that cannot be read does to the notifier: "" when all is as
// it should be, else what is wrong.
std::string CheckUnreadableFolder(const fs::path& root) {
  fs::create_directories(root / "pages/locked");
  std::ofstream(root / "pages/locked/x.qvml") << "<view/>";
  fs::permissions(root / "pages/locked", fs::perms::none);
  ChangeNotifier notifier(root, {});
  const std::vector<std::string> problems = notifier.Problems();
  fs::permissions(root / "pages/locked", fs::perms::owner_all);
  if (problems.size() != 1) return "problems: " + std::to_string(problems.size());
  if (problems[0].find("pages/locked: cannot be read") == std::string::npos) return problems[0];
  notifier.Wait(kEventsArrive);
  if (!notifier.Problems().empty()) return "still: " + notifier.Problems()[0];
  return "";
}

TEST_F(ChangeNotifierTest, AFolderThatCannotBeReadIsAProblemNamingIt) {
  if (::geteuid() != 0) {
    EXPECT_EQ(CheckUnreadableFolder(root_ / "tree"), "");
    return;
  }
  // Permissions do not stop root: the check runs in a child that is nobody.
  const fs::path tree = root_ / "tree";
  fs::permissions(root_, fs::perms::all);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string wrong = CheckUnreadableFolder(tree);
    if (!wrong.empty()) std::fprintf(stderr, "%s\n", wrong.c_str());
    ::_exit(wrong.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become nobody; 1: see the line above";
}

}  // namespace
}  // namespace qvapkg::compiler
