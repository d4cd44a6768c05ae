#include "interface/package_path.h"

#include <gtest/gtest.h>

namespace qvapkg {
namespace {

std::string Directory() {
  return GetLocalAppDataFolder() + std::string(kPackageDirectorySuffix);
}

TEST(PackagePathTest, FolderIsAbsoluteWithBackslashes) {
  const std::string folder = GetLocalAppDataFolder();
  ASSERT_FALSE(folder.empty());
#if !defined(_WIN32)
  EXPECT_EQ(folder.front(), '\\');
  EXPECT_EQ(folder.find('/'), std::string::npos);
#endif
  EXPECT_NE(folder.back(), '\\');
}

TEST(PackagePathTest, DirectoryIsTheFolderAndTheSuffixInBothForms) {
  EXPECT_EQ(PackageDirectory(), Directory());
  std::string native = Directory();
#if !defined(_WIN32)
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
#endif
  EXPECT_EQ(NativePackageDirectory(), native);
}

TEST(PackagePathTest, KeysInsideThePackageDirectory) {
  const struct {
    const char* key;
    const char* relative;
  } cases[] = {
      {"app", "app"},
      {"sub/app", "sub\\app"},
      {"./app", "app"},
      {"sub\\..\\app", "app"},
      {"a/./b//c", "a\\b\\c"},
      {"x/../../tessle/app", "app"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolvePackagePath(c.key), Directory() + c.relative)
        << "key: " << c.key;
  }
}

TEST(PackagePathTest, KeysThatLeaveThePackageDirectoryResolveToNothing) {
  const char* cases[] = {
      "../app",
      "..\\..\\Default\\app",
      "../../../../../../../../../../etc/passwd",
      "../tessle2/app",   // a sibling whose name begins with "tessle"
      "..\\tessle.bak/x",  // mixed separators
      "a/../../x",
  };
  for (const char* key : cases) {
    EXPECT_EQ(ResolvePackagePath(key), "") << "key: " << key;
  }
}

TEST(PackagePathTest, NullKey) { EXPECT_EQ(ResolvePackagePath(nullptr), ""); }

TEST(PackagePathTest, CanonicalPathHasTheWindowsLengthLimit) {
  const std::size_t room = 259 - Directory().size();
  const std::string fits(room, 'k');
  const std::string too_long(room + 1, 'k');
  EXPECT_EQ(ResolvePackagePath(fits.c_str()), Directory() + fits);
  EXPECT_EQ(ResolvePackagePath(too_long.c_str()), "");

  // A long key that climbs back to a short path is still refused: the
  // system call takes no input that does not fit its buffer.
  std::string climbing;
  while (Directory().size() + climbing.size() < 300) climbing += "x/../";
  climbing += "app";
  EXPECT_EQ(ResolvePackagePath(climbing.c_str()), "");
}

}  // namespace
}  // namespace qvapkg
