// The shell-style patterns of extract, against entry names.
#include "package_io/entry_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvapkg::tool {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(EntryPatternTest, MatchesAsAShellDoesAndPicksFolders) {
  const std::vector<PatternCase> cases = {
      // Plain names, with or without the leading "/".
      {"/app-config.json", "/app-config.json", true},
      {"app-config.json", "/app-config.json", true},
      {"app-config.jso", "/app-config.json", false},
      {"app-config.json", "/app-config.json.bak", false},
      // "*" and "?" stop at "/".
      {"*.png", "/logo.png", true},
      {"*.png", "/images/logo.png", false},
      {"*/*.png", "/images/logo.png", true},
      {"images/*", "/images/logo.png", true},
      {"pages/?/?.html", "/pages/a/a.html", true},
      {"pages/?.html", "/pages/a/a.html", false},
      {"*", "/", true},
      {"a*b*c", "/aXXbYYc", true},
      {"a*b*c", "/aXXbYY/c", false},
      {"**", "/a/b", true},  // as a folder: "/a"
      // Sets, ranges, negation, and a "[" that opens none.
      {"[ab].txt", "/b.txt", true},
      {"[a-c].txt", "/c.txt", true},
      {"[!a-c].txt", "/c.txt", false},
      {"[!a-c].txt", "/d.txt", true},
      {"[]].txt", "/].txt", true},
      {"[a/]x", "/a/x", false},
      {"a[1.txt", "/a[1.txt", true},
      // "\" takes the next byte as it is.
      {"a\\[1\\].txt", "/a[1].txt", true},
      {"a[1].txt", "/a[1].txt", false},
      {"\\*", "/*", true},
      {"\\*", "/x", false},
      // A folder picks everything below it, at any depth.
      {"images", "/images/sub/logo.png", true},
      {"images/", "/images/logo.png", true},
      {"image", "/images/logo.png", false},
      {"pages/*", "/pages/a/a.html", true},
      {"p*", "/pages/a/a.html", true},
      {"pages/b", "/pages/a/a.html", false},
      {"a\\/b", "/a/b/c", true},
      // Bytes beyond ASCII and NUL are compared as they are.
      {"\xc3\xa9t\xc3\xa9.txt", "/\xc3\xa9t\xc3\xa9.txt", true},
      {"?t\xc3\xa9.txt", "/\xc3\xa9t\xc3\xa9.txt", false},  // "?" is one byte
  };
  for (const PatternCase& test : cases) {
    EXPECT_EQ(EntryMatches(test.pattern, test.name), test.matches)
        << "pattern \"" << test.pattern << "\", name \"" << test.name << "\"";
  }
  const std::string with_nul("/a\0b", 4);
  EXPECT_TRUE(EntryMatches("a*", with_nul));
}

}  // namespace
}  // namespace qvapkg::tool
