// The words of a command line the tool tells a person to paste into a
// POSIX shell: plain ones as they are, others in single quotes.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace qvapkg::tool {
namespace {

TEST(ShellWordTest, QuotesWhatAPosixShellWouldSplitOrExpand) {
  struct Case {
    std::string text;
    std::string word;
  };
  const Case cases[] = {
      {"my-app", "my-app"},
      {"/home/ana/apps/shop_2.0", "/home/ana/apps/shop_2.0"},
      {"приложение/ストア", "приложение/ストア"},
      {"my app", "'my app'"},
      {"", "''"},
      {"it's", "'it'\\''s'"},
      {"$HOME/app", "'$HOME/app'"},
      {"a;rm -rf ~", "'a;rm -rf ~'"},
      {"back\\slash", "'back\\slash'"},
      {"*.qvapkg", "'*.qvapkg'"},
      {"line\nbreak", "'line\nbreak'"},
      {"\"quoted\"", "'\"quoted\"'"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ShellWord(test.text), test.word) << test.text;
  }
}

}  // namespace
}  // namespace qvapkg::tool
