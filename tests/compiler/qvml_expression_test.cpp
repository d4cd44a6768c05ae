/*
 * Checks which binding expressions the compiler accepts and where it places its complaint about
 * the others. Two tests use tables written here, covering the accepted forms and the exact offset
 * and wording of each refusal. The third reads its expressions from a JSON file and checks only
 * acceptance or refusal.
 */
#include "compiler/qvml_expression.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>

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

TEST(QvmlExpressionTest, RefusesWhatTheViewCannotEvaluate) {
  struct Case {
    const char* source;
    std::size_t offset;
    const char* message;
  };
  // Offsets count from 0 and point at the offending token: "f(x)" fails at its parenthesis, 1.
  // When something is missing at the end, the offset is the length, as 3 for "a +"; an unclosed
  // string is placed at its opening quote.
  const Case cases[] = {
      {"a +", 3, "expected a value"},        {"f(x)", 1, "calls are not allowed"},
      {"a.b()", 3, "calls are not allowed"}, {"a = 1", 2, "assignments are not allowed"},
      {"(a", 2, "expected \")\""},           {"a b", 2, "unexpected \"b\""},
      {"a ? b", 5, "expected \":\""},        {"'x", 0, "string is not closed"},
      {"a.+", 2, "expected a member name"},  {"#", 0, "unexpected \"#\""},
      {"[a b]", 3, "expected \",\""},        {")", 0, "unexpected \")\""},
  };
  for (const Case& c : cases) {
    // No case expects 99, so a refusal that leaves the offset unset fails the test.
    std::size_t offset = 99;
    std::string message;
    EXPECT_FALSE(CheckExpression(c.source, offset, message)) << c.source;
    EXPECT_EQ(offset, c.offset) << c.source;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.source << ": " << message;
  }
}

// The same table is read by the view runtime's tests, so that the build
// never accepts an expression that the browser cannot parse, or refuses one
// it can.
TEST(QvmlExpressionTest, AgreesWithTheViewRuntime) {
  // The directory macro must be a string literal, since it is joined to the file name at compile
  // time.
  std::ifstream in(QVAPKG_TEST_DATA_DIR "/expressions.json");
  Json::Value table;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(in, table));
  // Without this, a table lacking "valid" would let the loop below pass without checking anything.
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
