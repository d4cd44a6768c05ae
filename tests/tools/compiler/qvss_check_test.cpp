/*
 * Checks that CheckQvss accepts balanced stylesheets and reports one located error for unclosed or
 * too deeply nested text.
 */
#include "compiler/qvss_check.h"

#include <gtest/gtest.h>

#include <string>

namespace qvapkg::compiler {
namespace {

// The "{" in the comment and the "}" in the string must not count as blocks, or the balance would
// be off.
TEST(QvssCheckTest, AcceptsCssWithRpxStringsAndComments) {
  CompileErrors errors;
  EXPECT_TRUE(CheckQvss("a.qvss",
                        "/* { */ .a { width: 750rpx; content: \"}\"; }\n"
                        "@media (min-width: 10px) { .b { margin: 1rpx } }",
                        errors));
  EXPECT_TRUE(errors.empty());
}

TEST(QvssCheckTest, UnbalancedTextIsLocated) {
  struct Case {
    std::string text;
    int line;
    int column;
    const char* message;
  };
  // Unclosed things are reported where they open: the string at its quote in column 15, and not
  // the block around it as well.
  const Case cases[] = {
      {".a {\n  color: red;\n", 1, 4, "\"{\" is not closed"},
      {".a { }\n}", 2, 1, "\"}\" closes no block"},
      {".a { } /* open", 1, 8, "comment is not closed"},
      {".a { content: \"x; }\n", 1, 15, "string is not closed"},
      // 20,000 deep, as a stylesheet that crashes a tab: refused at the
      // first brace past the bound.
      {std::string(20000, '{') + std::string(20000, '}'), 1,
       static_cast<int>(kMaxQvssNesting) + 1, "blocks nest deeper than 32"},
  };
  for (const Case& c : cases) {
    CompileErrors errors;
    // Only 40 characters are shown, as the last case is 40,000 long.
    EXPECT_FALSE(CheckQvss("a.qvss", c.text, errors)) << c.text.substr(0, 40);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, c.line) << c.text.substr(0, 40);
    EXPECT_EQ(errors[0].column, c.column) << c.text.substr(0, 40);
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].message;
  }
}

}  // namespace
}  // namespace qvapkg::compiler
