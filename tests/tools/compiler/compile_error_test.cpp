/*
 * Checks how compile errors are shown to a user and in which order they come. The first two tests
 * give CodeFrame and FormatCompileErrorWithFrame a text and a place and compare the exact output,
 * spaces included. The last one compiles an app with faults in several files and compares the
 * places of all its errors.
 */
#include "compiler/compile_error.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler/app_compiler.h"

namespace qvapkg::compiler {
namespace {

TEST(CodeFrameTest, ShowsTheLineWithACaretAndOneLineEitherSide) {
  struct Case {
    const char* what;
    std::string text;
    int line;
    int column;
    std::string frame;
  };
  // Columns count bytes from 1, while the caret counts characters: in the case with a two-byte
  // character, x is at column 3 but the caret has one space before it. The long line keeps 120
  // characters, columns 241 to 360 around column 301, and the caret moves 3 further right for the
  // leading "...".
  const Case cases[] = {
      {"a line in the middle", "one\ntwo x\nthree\nfour", 2, 5,
       "    1 | one\n  > 2 | two x\n      |     ^\n    3 | three"},
      {"the first line has none before", "ab\ncd", 1, 2,
       "  > 1 | ab\n      |  ^\n    2 | cd"},
      {"the last line has none after", "ab\ncd", 2, 1, "    1 | ab\n  > 2 | cd\n      | ^"},
      {"numbers aligned past nine", std::string(9, '\n') + "x\ny", 10, 1,
       "     9 | \n  > 10 | x\n       | ^\n    11 | y"},
      {"tabs kept in the caret's lead", "\t\tx", 1, 3, "  > 1 | \t\tx\n      | \t\t^"},
      {"a character of several bytes is one column", "\xC3\xA9x", 1, 3,
       "  > 1 | \xC3\xA9x\n      |  ^"},
      {"control characters as ?", "a\x01" "b\r\nc", 1, 3, "  > 1 | a?b\n      |   ^\n    2 | c"},
      {"a long line cut around the column", std::string(300, 'a') + "X" + std::string(300, 'b'),
       1, 301,
       "  > 1 | ..." + std::string(60, 'a') + "X" + std::string(59, 'b') + "...\n      |    " +
           std::string(60, ' ') + "^"},
      {"no place", "abc", 0, 0, ""},
      {"a line past the end", "abc", 5, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CodeFrame(c.text, c.line, c.column), c.frame);
  }
}

TEST(CodeFrameTest, FollowsTheProblemsLine) {
  const std::string text = "a\nb c\n";
  EXPECT_EQ(FormatCompileErrorWithFrame(CompileError{"x.qvml", 2, 3, "bad"}, &text),
            "x.qvml:2:3: bad\n    1 | a\n  > 2 | b c\n      |   ^\n    3 | ");
  EXPECT_EQ(FormatCompileErrorWithFrame(CompileError{"x.qvml", 0, 0, "bad"}, &text),
            "x.qvml: bad");
}

// One build names every problem of every file, in the order of the files
// and of the places in each.
TEST(CompileAppTest, ReportsEveryProblemOfEveryFileInOrder) {
  const SourceTree sources = {
      {"app.json", R"({"pages": ["pages/a/a", "pages/b/b"]})"},
      {"pages/a/a.js", "Page({});"},
      {"pages/a/a.qvml",
       "<view qv:foo=\"x\">{{a +}}</view>\n<text bindtap=\"a b\">{{}}</text>\n<view>{{" +
           std::string(100000, '!') + "a}}</view>"},
      {"pages/a/a.qvss", ".a { color: red; }\n" + std::string(40, '{') + std::string(40, '}')},
      {"pages/b/b.js", "Page({});"},
      {"pages/b/b.qvml", "<view qv:if=\"a\">{{b c}}</view>"},
  };
  PackageEntries entries;
  CompileErrors errors;
  EXPECT_FALSE(CompileApp(sources, entries, errors));
  std::vector<std::string> places;
  for (const CompileError& error : errors) {
    places.push_back(error.file + ":" + std::to_string(error.line) + ":" +
                     std::to_string(error.column));
  }
  EXPECT_EQ(places, (std::vector<std::string>{
                        "pages/a/a.qvml:1:7",   // unknown directive
                        "pages/a/a.qvml:1:23",  // a +
                        "pages/a/a.qvml:2:7",   // the handler's name
                        "pages/a/a.qvml:2:21",  // empty binding
                        "pages/a/a.qvml:3:73",  // prefix operators past the bound
                        "pages/a/a.qvss:2:33",  // blocks past the bound
                        "pages/b/b.qvml:1:7",   // qv:if without a binding
                        "pages/b/b.qvml:1:21",  // b c
                    }));
}

}  // namespace
}  // namespace qvapkg::compiler
