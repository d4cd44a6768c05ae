#include "compiler/page_initial_data.h"

#include <gtest/gtest.h>

#include <string>

#include "rules/config_nesting.h"

namespace qvapkg::compiler {
namespace {

constexpr const char* kNone = nullptr;

struct Case {
  const char* script;
  const char* json;  // kNone: the data cannot be known without running the script
};

void Check(const Case& c) {
  const std::optional<std::string> found = FindPageInitialData(c.script);
  if (c.json == kNone) {
    EXPECT_FALSE(found.has_value()) << c.script << "\n gave " << found.value_or("");
  } else {
    ASSERT_TRUE(found.has_value()) << c.script;
    EXPECT_EQ(*found, c.json) << c.script;
  }
}

TEST(PageInitialDataTest, ReadsALiteralAsTheScriptMakesIt) {
  // Each expected text is what JSON.stringify gives for the script's value.
  const Case cases[] = {
      {"Page({ data: { rows: [], selected: 0 } });", R"({"rows":[],"selected":0})"},
      {"Page({data:{a:true,b:false,c:null,'d':\"e\",f:[1,[2,{}]],}, onLoad() {}})",
       R"({"a":true,"b":false,"c":null,"d":"e","f":[1,[2,{}]]})"},
      {"// Page({ data: { wrong: 1 } })\nPage({ /* data: 2 */ data: { right: 1 } })", R"({"right":1})"},
      {"const rows = `Page(${x})`; Page({ data: { a: 1 } })", R"({"a":1})"},
      {"Page({ onTap() { return /}/.test(s) ? `${a}` : 'x'; }, data: { a: 1 } })", R"({"a":1})"},
      {"Page({ onLoad() {}, data: { n: -1.5e3, h: 0xFF, o: 0o17, b: 0b101, s: 1_000, d: .5, t: 5. } })",
       R"({"n":-1.5e3,"h":255,"o":15,"b":5,"s":1000,"d":0.5,"t":5})"},
      // Repeated names stay, so that JSON.parse keeps the first place and the last value.
      {"Page({ data: { a: 1, b: 2, a: 3 } })", R"({"a":1,"b":2,"a":3})"},
      {"Page({ data: { 2: 'x', if: 'y', 'a b': 'z' } })", R"({"2":"x","if":"y","a b":"z"})"},
      {"Page({ data: { s: 'it\\'s \\x41\\u0042\\u{43}\\uD83D\\uDE00\\n\\0' } })",
       "{\"s\":\"it's ABC\xF0\x9F\x98\x80\\n\\u0000\"}"},
      {"Page({ data: { s: 'a\\\nb' } })", R"({"s":"ab"})"},
      // A page without data starts with none.
      {"Page({ onLoad() { this.setData({ a: 1 }); } })", "{}"},
      {"#!/usr/bin/env node\nPage({ data: {} })", "{}"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PageInitialDataTest, KnowsNothingWhereTheScriptDecides) {
  const Case cases[] = {
      {"Page({ data: { a: b } })", kNone},
      {"Page({ data: { a } })", kNone},
      {"Page({ data: { a: f() } })", kNone},
      {"Page({ data: { a: `t` } })", kNone},
      {"Page({ data: { ...base } })", kNone},
      {"Page({ data: { [key]: 1 } })", kNone},
      {"Page({ data: { a: 1 + 2 } })", kNone},
      {"Page({ data: { a: [1,,2] } })", kNone},
      {"Page({ data: { a: 10n } })", kNone},
      {"Page({ data: { a: 017 } })", kNone},
      {"Page({ data: { a: '\\01' } })", kNone},
      {"Page({ data: { a: '\\uD800' } })", kNone},
      {"Page({ data: { a: 1e999 } })", kNone},
      {"Page({ data: { a: undefined } })", kNone},
      {"Page({ data: { a: NaN } })", kNone},
      {"Page({ data: [1] })", kNone},
      {"Page({ data: { a: 1 } as Data })", kNone},
      // What else may make or change the data.
      {"Page({ ...shared, data: { a: 1 } })", kNone},
      {"Page({ ['da' + 'ta']: { a: 1 } })", kNone},
      {"Page({ data() { return { a: 1 }; } })", kNone},
      {"Page({ get data() { return { a: 1 }; } })", kNone},
      {"Page({ data: { a: 1 }, data: { a: 2 } })", kNone},
      {"Page({ data })", kNone},
      {"Page(definition)", kNone},
      {"const Page = wrap(globalThis.Page); Page({ data: { a: 1 } })", kNone},
      {"import { Page } from './base'; Page({ data: { a: 1 } })", kNone},
      {"Page({ data: { a: 1 } }); Page({ data: { a: 2 } })", kNone},
      {"app.Page({ data: { a: 1 } })", kNone},
      {"if (x) { Page({ data: { a: 1 } }) }", kNone},
      {"Page({ data: { a: 1 } }", kNone},
      {"Page({ data: { a: 'x } })", kNone},
      {"/* Page({ data: {} })", kNone},
      {"", kNone},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PageInitialDataTest, HostileLiteralsStayData) {
  const Case cases[] = {
      // JSON text only: what keeps it out of a page's markup is the page's
      // writer, which escapes "<" (see the app compiler's tests).
      {"Page({ data: { s: '</script><script>alert(1)</script>' } })",
       R"({"s":"</script><script>alert(1)</script>"})"},
      {"Page({ data: { s: 'a\xE2\x80\xA8" "b', t: '\\u2028' } })",
       "{\"s\":\"a\xE2\x80\xA8" "b\",\"t\":\"\xE2\x80\xA8\"}"},
      {"Page({ data: { s: '\"\\\\' } })", R"({"s":"\"\\"})"},
      // In a script these set the object's prototype; JSON would make a member.
      {"Page({ data: { __proto__: { polluted: 1 } } })", kNone},
      {"Page({ data: { a: { '__proto__': [] } } })", kNone},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PageInitialDataTest, NestingBeyondTheBoundIsNotRead) {
  auto nested = [](int levels) {
    return "Page({ data: " + std::string(levels, '[') + std::string(levels - 1, ']') + "] })";
  };
  // data itself is one level, so the literal may open one less.
  auto deep = nested(kMaxConfigNesting);
  deep.replace(deep.find('['), 1, "{a:");
  deep.replace(deep.rfind(']'), 1, "}");
  EXPECT_TRUE(FindPageInitialData(deep).has_value());
  std::string deeper = nested(kMaxConfigNesting + 1);
  deeper.replace(deeper.find('['), 1, "{a:");
  deeper.replace(deeper.rfind(']'), 1, "}");
  EXPECT_FALSE(FindPageInitialData(deeper).has_value());
  // Far deeper than any bound, and no stack to overflow.
  EXPECT_FALSE(FindPageInitialData(nested(200000)).has_value());
}

}  // namespace
}  // namespace qvapkg::compiler
