/*
 * Checks how the name of a package entry becomes a path below the folder it is extracted to. One
 * table lists names that are kept, with a single leading "/" dropped, and the other lists names
 * that are refused with a reason. A refusal must also leave the caller's path as it was.
 */
#include "package_io/entry_path.h"

#include <gtest/gtest.h>

namespace qvapkg::tool {
namespace {

struct Accepted {
  std::string name;
  const char* relative;
};

TEST(EntryRelativePathTest, KeepsNamesThatStayBelowTheFolder) {
  // Dots count only when they make up a whole component, so "a..b" and "..." pass. In "de:f" two
  // letters stand before the colon, so it is no drive letter.
  const std::vector<Accepted> cases = {
      {"/app-config.json", "app-config.json"},
      {"/pages/index/index.html", "pages/index/index.html"},
      {"no-leading-slash.txt", "no-leading-slash.txt"},
      {"/a..b/..c/d..", "a..b/..c/d.."},
      {"/...", "..."},
      {"/.hidden", ".hidden"},
      {"/x/C/de:f", "x/C/de:f"},
      {"/with space/\xc3\xa9.txt", "with space/\xc3\xa9.txt"},
  };
  for (const Accepted& test : cases) {
    std::filesystem::path relative;
    std::string reason;
    ASSERT_TRUE(EntryRelativePath(test.name, relative, reason))
        << test.name << ": " << reason;
    EXPECT_EQ(relative.generic_string(), test.relative);
    EXPECT_TRUE(relative.is_relative());
  }
}

struct Refused {
  std::string name;
  const char* reason;
};

// Any ".." is refused, even in "/pages/..", which would not climb above the folder. After one "/"
// is dropped, "//etc/passwd" still starts with another and counts as absolute.
TEST(EntryRelativePathTest, RefusesNamesThatWouldLeaveTheFolder) {
  using namespace std::string_literals;
  // The names with a NUL byte need the s suffix: a plain literal would be cut at the NUL when
  // converted to a string.
  const std::vector<Refused> cases = {
      {"//etc/passwd", "absolute"},
      {"///x", "absolute"},
      {"/../escape.txt", "climbs"},
      {"../escape.txt", "climbs"},
      {"/pages/../../escape.txt", "climbs"},
      {"/pages/..", "climbs"},
      {"/..\\escape.txt", "backslash"},
      {"/pages\\index.html", "backslash"},
      {"\\\\server\\share\\x", "backslash"},
      {"/C:/Windows/x.dll", "drive letter"},
      {"C:escape.txt", "drive letter"},
      {"/pages/d:/x", "drive letter"},
      {"/nul\0byte"s, "NUL byte"},
      {"/trailing\0"s, "NUL byte"},
      {"", "names no file"},
      {"/", "names no file"},
      {"/folder/", "empty path component"},
      {"/a//b", "empty path component"},
      {"/./a", "\".\" component"},
      {"/a/.", "\".\" component"},
  };
  for (const Refused& test : cases) {
    std::filesystem::path relative = "untouched";
    std::string reason;
    EXPECT_FALSE(EntryRelativePath(test.name, relative, reason)) << test.name;
    EXPECT_NE(reason.find(test.reason), std::string::npos)
        << test.name << ": " << reason;
    EXPECT_EQ(relative, "untouched");
  }
}

}  // namespace
}  // namespace qvapkg::tool
