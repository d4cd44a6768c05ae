/*
 * Checks which binding expressions CheckExpression accepts and, for those it refuses, the offset
 * and message it reports. Short tables cover the grammar and its common faults, and generated
 * sources cover the nesting limit from both sides. The last test runs a shared table of valid and
 * invalid expressions from a data file through the same function.
 */
#include "compiler/qvml_expression.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <string>
#include <string_view>

namespace qvapkg::compiler {
namespace {

TEST(QvmlExpressionTest, AcceptsTheBindingLanguage) {
  for (const char* source :
       {"a", "a.b.c", "a[b][0]", "list.length", "'s' + \"t\"", "1.5e-3", ".5",
        "!a && -b || +c", "a === b ? 'x' : c ? 'y' : 'z'", "(a + b) * c % d / e",
        "[a, [b], 'c'][1]", "a <= b >= c < d > e != f !== g == h", "true", "null",
        "\"it\\\"s\""}) {
    std::size_t offset = 0;
    std::string message;
    EXPECT_TRUE(CheckExpression(source, offset, message)) << source << ": " << message;
  }
}

// Offsets count from 0 and point at the token that cannot stand there. Where something is missing
// at the end, the offset is the length of the source, as 3 for "a +"; an unclosed string is
// reported at its opening quote.
TEST(QvmlExpressionTest, RefusesWhatTheViewCannotEvaluate) {
  struct Case {
    const char* source;
    std::size_t offset;
    const char* message;
  };
  const Case cases[] = {
      {"a +", 3, "expected a value"},        {"f(x)", 1, "calls are not allowed"},
      {"a.b()", 3, "calls are not allowed"}, {"a = 1", 2, "assignments are not allowed"},
      {"(a", 2, "expected \")\""},           {"a b", 2, "unexpected \"b\""},
      {"a ? b", 5, "expected \":\""},        {"'x", 0, "string is not closed"},
      {"a.+", 2, "expected a member name"},  {"#", 0, "unexpected \"#\""},
      {"[a b]", 3, "expected \",\""},        {")", 0, "unexpected \")\""},
  };
  for (const Case& c : cases) {
    // None of the cases expects 99, so a refusal that leaves the offset unset fails the comparison
    // below.
    std::size_t offset = 99;
    std::string message;
    EXPECT_FALSE(CheckExpression(c.source, offset, message)) << c.source;
    EXPECT_EQ(offset, c.offset) << c.source;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.source << ": " << message;
  }
}

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(QvmlExpressionTest, NestingIsLimitedAtTheTokenThatOpensOneLevelTooMany) {
  const int limit = kMaxExpressionNesting;
  struct Case {
    const char* what;
    std::string source;
    bool accepted;
    std::size_t offset;  // of the refused opening
  };
  // The expected offsets follow from the length of the repeated piece. With a limit of 64, the
  // bracket one too many in "a[a[..." is at 2 * 64 + 1 = 129, and the question mark one too many
  // in the chain of conditionals at 8 * 64 + 2 = 514. In the last case 32 parentheses and 33 minus
  // signs share one count, so the sign at offset 64 is refused. The sources of 100000 pieces must
  // stop at the limit as well, not at their end.
  const Case cases[] = {
      {"parentheses at the limit",
       Repeat("(", limit) + "a" + Repeat(")", limit), true, 0},
      {"one parenthesis too many",
       Repeat("(", limit + 1) + "a" + Repeat(")", limit + 1), false,
       static_cast<std::size_t>(limit)},
      {"array literals", Repeat("[", 100000), false,
       static_cast<std::size_t>(limit)},
      {"member indexes", Repeat("a[", 100000), false,
       static_cast<std::size_t>(2 * limit + 1)},
      {"a chain of conditionals at the limit",
       Repeat("a ? b : ", limit) + "c", true, 0},
      {"a chain of conditionals one too long",
       Repeat("a ? b : ", limit + 1) + "c", false,
       static_cast<std::size_t>(8 * limit + 2)},
      {"prefix operators at the limit", Repeat("!", limit) + "a", true, 0},
      {"a run of prefix operators without end", Repeat("!", 100000) + "a", false,
       static_cast<std::size_t>(limit)},
      {"prefix operators inside parentheses",
       Repeat("(", limit / 2) + Repeat("-", limit / 2 + 1) + "a" + Repeat(")", limit / 2),
       false, static_cast<std::size_t>(limit)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t offset = 0;
    std::string message;
    EXPECT_EQ(CheckExpression(c.source, offset, message), c.accepted) << message;
    // An accepted source has no offset or message to compare.
    if (c.accepted) continue;
    EXPECT_EQ(offset, c.offset);
    EXPECT_NE(message.find("nests deeper than 64"), std::string::npos) << message;
  }
}

// The same table is read by the view runtime's tests, so that the build
// never accepts an expression that the browser cannot parse, or refuses one
// it can.
TEST(QvmlExpressionTest, AgreesWithTheViewRuntime) {
  std::ifstream in(QVAPKG_TEST_DATA_DIR "/expressions.json");
  Json::Value table;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(in, table));
  // An absent or empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(table["valid"].empty());
  for (const Json::Value& source : table["valid"]) {
    std::size_t offset = 0;
    std::string message;
    EXPECT_TRUE(CheckExpression(source.asString(), offset, message)) << source.asString() << ": " << message;
  }
  for (const Json::Value& source : table["invalid"]) {
    std::size_t offset = 0;
    std::string message;
    EXPECT_FALSE(CheckExpression(source.asString(), offset, message)) << source.asString();
  }
}

}  // namespace
}  // namespace qvapkg::compiler
