// The Windows change notifier: changes below the folder are reported by
// their relative paths, and a folder that cannot be watched is named and
// waited on rather than polled in a tight loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/change_notifier.h"

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

fs::path NewFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() /
                          ("qvapkg-notifier-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount64()) + "-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder / "pages");
  return folder;
}

TEST(ChangeNotifierWin32Test, ReportsChangedFilesByRelativePath) {
  const fs::path root = NewFolder("changes");
  ChangeNotifier notifier(root, {root / "out"});
  EXPECT_TRUE(notifier.Problems().empty());
  fs::create_directory(root / "out");
  std::ofstream(root / "pages" / "a.qvss") << "x";
  std::ofstream(root / ".hidden") << "x";
  std::ofstream(root / "out" / "built.qvapkg") << "x";
  SourceChanges changes;
  for (int i = 0; i < 20 && changes.paths.count("pages/a.qvss") == 0 && !changes.everything; ++i) {
    const SourceChanges more = notifier.Wait(milliseconds(250));
    changes.paths.insert(more.paths.begin(), more.paths.end());
    changes.everything = changes.everything || more.everything;
  }
  if (!changes.everything) {
    EXPECT_EQ(changes.paths.count("pages/a.qvss"), 1u);
    EXPECT_EQ(changes.paths.count(".hidden"), 0u);
    EXPECT_EQ(changes.paths.count("out/built.qvapkg"), 0u);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

// Without a read to wait on, Wait used to return at once, and the watch
// loop that calls it again and again spun on one processor.
TEST(ChangeNotifierWin32Test, WaitsOutTheTimeoutOnAFolderItCannotWatch) {
  const fs::path root = NewFolder("missing");
  fs::remove_all(root);
  ChangeNotifier notifier(root, {});
  ASSERT_EQ(notifier.Problems().size(), 1u);
  EXPECT_NE(notifier.Problems()[0].find("qvapkg-notifier-"), std::string::npos)
      << notifier.Problems()[0];
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(notifier.Wait(milliseconds(100)).empty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(250));
  EXPECT_EQ(notifier.Problems().size(), 1u);
}

}  // namespace
}  // namespace qvapkg::compiler
