/*
 * Checks how CompileQvml turns template text into a JSON array of nodes, or into located problems
 * when the text is malformed. The tests of good templates go through Compile, which expects
 * success and hands back the tree, and then compare nodes or their compact JSON. The tests of bad
 * templates call CompileQvml themselves and look at the return value and the line, column and
 * message of the errors. The last groups press on the nesting limits, on a template damaged at
 * each offset, and on component tags passed in through QvmlOptions.
 */
#include "compiler/qvml_parser.h"

#include <gtest/gtest.h>

#include "compiler/qvml_expression.h"
#include "compiler/script_text.h"

namespace qvapkg::compiler {
namespace {

// A failure here is recorded by EXPECT_TRUE and does not stop the caller, which goes on with
// whatever tree was left. The first problem is added to the output only when there is one, as
// errors[0] on an empty list would be undefined.
Json::Value Compile(const std::string& text) {
  Json::Value tree;
  CompileErrors errors;
  EXPECT_TRUE(CompileQvml("p.qvml", text, tree, errors))
      << (errors.empty() ? "" : FormatCompileError(errors[0]));
  return tree;
}

TEST(QvmlParserTest, ElementsNestWithTheirPositions) {
  const Json::Value tree = Compile("<view>\n  <text>hi</text><image src=\"a.png\"/>\n</view>");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["tag"], "view");
  EXPECT_EQ(tree[0]["line"], 1);
  const Json::Value& children = tree[0]["children"];
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]["tag"], "text");
  EXPECT_EQ(children[0]["line"], 2);
  EXPECT_EQ(children[0]["column"], 3);
  EXPECT_EQ(children[0]["children"][0]["text"], "hi");
  EXPECT_EQ(children[1]["attrs"]["src"], "a.png");
  // An element without content has no children member at all, so code reading the tree must not
  // expect an empty array.
  EXPECT_FALSE(children[1].isMember("children"));
}

TEST(QvmlParserTest, BindingsSplitTextAndAttributesIntoParts) {
  const Json::Value tree = Compile(
      "<view class=\"item {{ done ? 'x' : '' }}\" data-id=\"{{id}}\">"
      "Hello {{user.name}}, {{a < b}}!</view>");
  const Json::Value& view = tree[0];
  // A value with a binding becomes an array of parts, where a plain one stays a string. The column
  // is that of the expression after trimming: "{{" stands at 19, a blank at 21, and done starts at
  // 22. A value that is one binding alone is still an array, as data-id shows.
  EXPECT_EQ(CompactJson(view["attrs"]["class"]), R"(["item ",{"column":22,"expr":"done ? 'x' : ''","line":1}])");
  EXPECT_EQ(CompactJson(view["attrs"]["data-id"]), R"([{"column":53,"expr":"id","line":1}])");
  // The "<" inside a binding is an operator and must not open a tag. Columns count from the start
  // of the line and not of the text, so user.name is at 67.
  EXPECT_EQ(CompactJson(view["children"][0]["text"]),
            R"(["Hello ",{"column":67,"expr":"user.name","line":1},", ",{"column":82,"expr":"a < b","line":1},"!"])");
}

TEST(QvmlParserTest, AccessibilityAttributesPassOnAsWritten) {
  const Json::Value tree = Compile(
      "<slider role=\"slider\" tabindex=\"-1\" aria-label=\"Volume {{n}}\" aria-describedby=\"hint\"/>");
  const Json::Value& attrs = tree[0]["attrs"];
  EXPECT_EQ(attrs["role"], "slider");
  // The number stays a string, as attribute values are not converted.
  EXPECT_EQ(attrs["tabindex"], "-1");
  EXPECT_EQ(CompactJson(attrs["aria-label"]), R"(["Volume ",{"column":58,"expr":"n","line":1}])");
  EXPECT_EQ(attrs["aria-describedby"], "hint");
}

TEST(QvmlParserTest, CharacterReferencesWriteMarkupAsText) {
  const Json::Value tree = Compile("<text title=\"&quot;a&quot;\">&lt;b&gt; &amp; &copy;</text>");
  EXPECT_EQ(tree[0]["attrs"]["title"], "\"a\"");
  // The references are resolved after the markup is split, so &lt;b&gt; gives characters and no
  // element. A name that is not resolved, such as &copy;, stays as written, ampersand included.
  EXPECT_EQ(tree[0]["children"][0]["text"], "<b> & &copy;");
}

TEST(QvmlParserTest, LayoutWhiteSpaceAndCommentsDrop) {
  const Json::Value tree = Compile("<view>\n  <!-- note -->\n  one\n    two  three\n</view>\n");
  // The comment does not cut the text in two, so one child is left. The run with a line break
  // between one and two shrinks to one space, while the two blanks before three stay.
  ASSERT_EQ(tree[0]["children"].size(), 1u);
  EXPECT_EQ(tree[0]["children"][0]["text"], "one two  three");
}

TEST(QvmlParserTest, WhiteSpaceAtTheEdgesOfTextsShowsAsInHtml) {
  struct Case {
    const char* text;
    const char* children;  // the compact JSON of the first element's children
  };
  const Case cases[] = {
      // A run before or after an element stays, as one space when it breaks the line.
      {"<view>{{n}} expenses <text>- total</text></view>",
       R"([{"text":[{"column":9,"expr":"n","line":1}," expenses "]},{"children":[{"text":"- total"}],"column":22,"line":1,"tag":"text"}])"},
      {"<view><text>a</text>\n  and b</view>",
       R"([{"children":[{"text":"a"}],"column":7,"line":1,"tag":"text"},{"text":" and b"}])"},
      {"<view>x<text>a</text>  y</view>",
       R"([{"text":"x"},{"children":[{"text":"a"}],"column":8,"line":1,"tag":"text"},{"text":"  y"}])"},
      // Indentation after the opening tag and before the closing tag goes.
      {"<text>\n    hello  world\n</text>", R"([{"text":"hello  world"}])"},
      // Blanks there without a line break are the author's.
      {"<text> a </text>", R"([{"text":" a "}])"},
      // White space alone: a line break makes it layout, blanks stay.
      {"<view><text>a</text> <text>b</text></view>",
       R"([{"children":[{"text":"a"}],"column":7,"line":1,"tag":"text"},{"text":" "},{"children":[{"text":"b"}],"column":22,"line":1,"tag":"text"}])"},
      {"<view><text>a</text>\n  <text>b</text></view>",
       R"([{"children":[{"text":"a"}],"column":7,"line":1,"tag":"text"},{"children":[{"text":"b"}],"column":3,"line":2,"tag":"text"}])"},
  };
  // Comparing the whole children array also catches a stray white space node, which a check of the
  // texts alone would miss.
  for (const Case& c : cases) {
    const Json::Value tree = Compile(c.text);
    EXPECT_EQ(CompactJson(tree[0]["children"]), c.children) << c.text;
  }
}

TEST(QvmlParserTest, DirectivesBecomeNodeMembers) {
  const Json::Value tree = Compile(
      "<view qv:if=\"{{a}}\"/>\n<!-- c -->\n<view qv:elif=\"{{ b }}\"/><view qv:else/>"
      "<block qv:for=\"{{list}}\" qv:for-item=\"row\" qv:for-index=\"i\" qv:key=\"id\"/>"
      "<view qv:for=\"{{list}}\" qv:key=\"*this\"/>");
  // The line breaks between the root elements make no nodes, and neither they nor the comment part
  // qv:elif from its qv:if. Directive values are stored as bare expressions without braces, so "{{
  // b }}" gives "b".
  ASSERT_EQ(tree.size(), 5u);
  EXPECT_EQ(tree[0]["if"], "a");
  EXPECT_EQ(tree[1]["elif"], "b");
  EXPECT_EQ(tree[2]["else"], true);
  EXPECT_EQ(tree[3]["for"], "list");
  EXPECT_EQ(tree[3]["item"], "row");
  EXPECT_EQ(tree[3]["index"], "i");
  EXPECT_EQ(tree[3]["key"], "id");
  EXPECT_EQ(tree[4]["key"], "*this");
}

TEST(QvmlParserTest, EventBindingsNameHandlersAndBubbling) {
  const Json::Value tree = Compile(
      "<view bindtap=\"onTap\" catch:tap=\"x\"/>"
      "<input bindinput=\"onInput\" bindchange=\"onChange\"/>");
  // Both attributes name the event tap, one joined to its prefix and one after a colon, and the
  // node keeps one entry per event. Here the entry left is that of catch:tap, written second.
  EXPECT_EQ(CompactJson(tree[0]["events"]), R"({"tap":{"catch":true,"handler":"x"}})");
  EXPECT_EQ(tree[1]["events"]["input"]["handler"], "onInput");
  EXPECT_EQ(tree[1]["events"]["change"]["catch"], false);
}

// Lines and columns count from 1. The place is where the faulty thing starts: the opening tag of
// an unclosed element, the "{{" of an unclosed binding, the name of a refused attribute.
struct ErrorCase {
  const char* text;
  int line;
  int column;
  const char* message;  // a part of the expected message
};

TEST(QvmlParserTest, MalformedTemplatesNameLineColumnAndProblem) {
  // Problems inside an expression are placed at the token, or just past the trimmed expression
  // when it ends too soon: in "<text>{{ a + }}</text>" the "+" is at 12, so the missing value is
  // at 13. The qv:else cases fix what makes a chain: text in between breaks it, and a qv:if on an
  // element that also has qv:for starts none.
  const ErrorCase cases[] = {
      {"<view>\n  <text>a</text>\n", 1, 1, "<view> is not closed"},
      {"<view><text>a</view>", 1, 7, "<text> is not closed (</view> at line 1, column 14"},
      {"<view>\n  {{name\n</view>", 2, 3, "\"{{\" is not closed by \"}}\""},
      {"<view class=\"{{a\"></view>", 1, 14, "\"{{\" is not closed"},
      {"<view>{{ }}</view>", 1, 7, "empty {{ }} binding"},
      {"<view qv:iff=\"{{a}}\"></view>", 1, 7, "unknown directive \"qv:iff\""},
      {"<view bindtapp=\"f\"></view>", 1, 7, "unknown directive \"bindtapp\""},
      {"<view bindtap=\"f()\"></view>", 1, 7, "bindtap takes the name of a page function"},
      {"<view qv:if=\"a\"></view>", 1, 7, "qv:if takes one {{ }} binding"},
      {"<view qv:else=\"{{a}}\"/>", 1, 7, "qv:else takes no value"},
      {"<view/>\n<view qv:else/>", 2, 1, "qv:else has no qv:if or qv:elif right before it"},
      {"<view qv:if=\"{{a}}\"/>text<view qv:elif=\"{{b}}\"/>", 1, 26, "qv:elif has no qv:if"},
      {"<view qv:key=\"id\"/>", 1, 1, "qv:key needs qv:for"},
      {"<view qv:for=\"{{l}}\" qv:if=\"{{item}}\"/><view qv:else/>", 1, 40, "qv:else has no qv:if"},
      {"<view qv:if=\"{{a}}\" qv:else/>", 1, 1, "more than one of qv:if"},
      {"<div></div>", 1, 1, "unknown element <div>"},
      {"</view>", 1, 1, "</view> closes no open element"},
      {"<view class=a></view>", 1, 13, "must be in quotes"},
      {"<view class=\"a\" class=\"b\"/>", 1, 17, "attribute class is given twice"},
      {"<view class=\"a></view>", 1, 7, "the value of class is not closed"},
      {"<view", 1, 1, "its tag has no \">\""},
      {"<!-- open", 1, 1, "comment is not closed"},
      {"< view/>", 1, 1, "expected an element name"},
      {"<text>{{ a + }}</text>", 1, 13, "in {{a +}}: expected a value"},
      {"<text>x {{f(1)}}</text>", 1, 12, "calls are not allowed"},
      {"<text>{{a = 1}}</text>", 1, 11, "assignments are not allowed"},
      {"<text>{{'open}}</text>", 1, 9, "string is not closed"},
      {"<view class=\"a {{b c}}\"/>", 1, 20, "unexpected \"c\""},
      {"<view qv:if=\"{{ a ? b }}\"/>", 1, 22, "expected \":\""},
      {"<view qv:for=\"{{list.}}\"/>", 1, 22, "expected a member name"},
      {"<view onclick=\"{{code}}\"/>", 1, 7, "attribute onclick is not allowed"},
      {"<image src=\"a.png\" ONERROR=\"x\"/>", 1, 20, "attribute ONERROR is not allowed"},
      {"<view\n  onTap=\"f\"/>", 2, 3, "attribute onTap is not allowed"},
  };
  for (const ErrorCase& c : cases) {
    Json::Value tree;
    CompileErrors errors;
    EXPECT_FALSE(CompileQvml("pages/a/a.qvml", c.text, tree, errors)) << c.text;
    // Exactly one error is expected, so one mistake must not set off follow-up problems. ASSERT
    // also guards the errors[0] below, and ends the whole test, leaving later cases unrun.
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_EQ(errors[0].file, "pages/a/a.qvml");
    EXPECT_EQ(errors[0].line, c.line) << c.text;
    EXPECT_EQ(errors[0].column, c.column) << c.text;
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos)
        << c.text << " gave: " << errors[0].message;
  }
}

TEST(QvmlParserTest, EveryProblemIsOneLine) {
  struct Case {
    const char* file;
    const char* text;
    const char* line;  // the formatted problem
  };
  // Line breaks can reach a problem through a quoted expression, an attribute value or the file
  // name, and each must come out escaped. In the first case "+" is at 2:1, so the value is missing
  // at 2:2.
  const Case cases[] = {
      {"p.qvml", "<text>{{ a\n+ }}</text>", "p.qvml:2:2: in {{a\\n+}}: expected a value"},
      {"p.qvml", "<view qv:for-item=\"a\r\nb\" qv:for=\"{{l}}\"/>",
       "p.qvml:1:7: qv:for-item takes a plain name, not \"a\\r\\nb\""},
      {"odd\nname.qvml", "<div/>", "odd\\nname.qvml:1:1: unknown element <div>"},
  };
  for (const Case& c : cases) {
    Json::Value tree;
    CompileErrors errors;
    EXPECT_FALSE(CompileQvml(c.file, c.text, tree, errors)) << c.text;
    ASSERT_FALSE(errors.empty()) << c.text;
    const std::string line = FormatCompileError(errors[0]);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_NE(line.find(c.line), std::string::npos) << line;
  }
  // A tab passes through and other control characters turn into hex escapes. A backslash already
  // in the text is not doubled, so the result can't be turned back into the original without
  // doubt.
  EXPECT_EQ(OneLine(std::string("a\tb\x01\x7f\\n", 7)), "a\tb\\x01\\x7f\\n");
}

// depth elements, each opening on a line of its own.
std::string NestedViews(int depth) {
  std::string text;
  // Each opening tag with its line break takes 7 characters, and the element at depth d stands at
  // line d, column 1. The cases below rely on both.
  for (int i = 0; i < depth; ++i) text += "<view>\n";
  for (int i = 0; i < depth; ++i) text += "</view>";
  return text;
}

TEST(QvmlParserTest, NestingIsRefusedWhereTheLimitIsExceeded) {
  const struct {
    const char* what;
    std::string text;
    int line;  // 0: the text compiles
    int column;
    const char* message;
  } cases[] = {
      {"elements at the limit", NestedViews(kMaxQvmlNesting), 0, 0, ""},
      {"one element too deep", NestedViews(kMaxQvmlNesting + 1),
       kMaxQvmlNesting + 1, 1, "nests deeper than 256 elements"},
      {"100,000 elements", NestedViews(100000), kMaxQvmlNesting + 1, 1,
       "nests deeper than 256 elements"},
      {"self-closing element too deep",
       NestedViews(kMaxQvmlNesting).insert(kMaxQvmlNesting * 7, "<icon/>"),
       kMaxQvmlNesting + 1, 1, "<icon> nests deeper"},
      {"parentheses at the limit",
       "<text>{{" + std::string(kMaxExpressionNesting, '(') + "a" +
           std::string(kMaxExpressionNesting, ')') + "}}</text>",
       0, 0, ""},
      {"100,000 parentheses in a text binding",
       "<text>\n{{" + std::string(100000, '(') + "a" +
           std::string(100000, ')') + "}}</text>",
       2, 3 + kMaxExpressionNesting, "nests deeper than 64 levels"},
      {"100,000 brackets in a directive",
       "<view qv:if=\"{{" + std::string(100000, '[') + "}}\"/>", 1,
       16 + kMaxExpressionNesting, "nests deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    // The trace shows the short name, as the text itself can run to hundreds of thousands of
    // characters.
    SCOPED_TRACE(c.what);
    Json::Value tree;
    CompileErrors errors;
    const bool compiled = CompileQvml("p.qvml", c.text, tree, errors);
    if (c.line == 0) {
      EXPECT_TRUE(compiled) << (errors.empty() ? "" : FormatCompileError(errors[0]));
      continue;
    }
    ASSERT_FALSE(compiled);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, c.line);
    EXPECT_EQ(errors[0].column, c.column);
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos)
        << errors[0].message;
    // An expression of 100,000 brackets must not be copied whole into its message.
    EXPECT_LT(errors[0].message.size(), 200u) << "the problem quotes too much";
  }
}

// Every cut and every inserted markup character in a real template gives
// either a tree or one error placed inside the text.
TEST(QvmlParserTest, DamagedTemplatesFailCleanly) {
  const std::string original =
      "<view class=\"page\">\n"
      "  <input value=\"{{draft}}\" bindinput=\"onDraft\"/>\n"
      "  <view qv:if=\"{{todos.length === 0}}\">Nothing &amp; none.</view>\n"
      "  <view qv:else>{{remaining}} left</view>\n"
      "  <view qv:for=\"{{todos}}\" qv:key=\"id\" class=\"item {{item.done ? 'done' : ''}}\"\n"
      "        data-id=\"{{item.id}}\" catchtap=\"onToggle\"><!-- row -->\n"
      "    <text>{{item.title}}</text>\n"
      "  </view>\n"
      "</view>\n";
  const char* insertions[] = {"<", ">", "{{", "}}", "\"", "/", "</view>", "=", "'"};
  std::vector<std::string> variants;
  // The bound includes original.size(), so the uncut template is a variant too, and offset 0 gives
  // the empty text. Each offset adds ten variants: one cut and nine insertions.
  for (std::size_t at = 0; at <= original.size(); ++at) {
    variants.push_back(original.substr(0, at));
    for (const char* insertion : insertions) {
      variants.push_back(original.substr(0, at) + insertion + original.substr(at));
    }
  }
  // No insertion holds a line break, so no variant has more lines than the original and this count
  // serves for all of them.
  int lines = 1;
  for (char c : original) lines += c == '\n';
  for (const std::string& text : variants) {
    Json::Value tree;
    CompileErrors errors;
    if (CompileQvml("t.qvml", text, tree, errors)) {
      // Success must leave no errors behind, since callers may look at either the result or the
      // list.
      EXPECT_TRUE(errors.empty());
      EXPECT_TRUE(tree.isArray());
      continue;
    }
    ASSERT_FALSE(errors.empty()) << text;
    for (const CompileError& error : errors) {
      EXPECT_GE(error.line, 1) << text;
      EXPECT_LE(error.line, lines + 1) << text;
      EXPECT_GE(error.column, 1) << text;
      EXPECT_FALSE(error.message.empty());
    }
  }
}

}  // namespace
}  // namespace qvapkg::compiler

namespace qvapkg::compiler {
namespace {

TEST(QvmlParserTest, ControlsAndComponentTagsTakeTheirEvents) {
  QvmlOptions options;
  // The key is the tag as written in templates, and the path is what the node carries as its
  // component member.
  options.components["todo-item"] = "components/todo-item/todo-item";
  Json::Value tree;
  CompileErrors errors;
  ASSERT_TRUE(CompileQvml("p.qvml",
                          "<form bindsubmit=\"s\" bindreset=\"r\"><slider bindchanging=\"c\"/>"
                          "<textarea bindblur=\"b\"/><picker bindcancel=\"x\"/></form>"
                          "<todo-item bind:toggle-done=\"t\" catchremove=\"d\"/>",
                          tree, errors, options))
      << FormatCompileError(errors[0]);
  // The members come out sorted by name, so reset stands before submit although the template gives
  // them the other way round.
  EXPECT_EQ(CompactJson(tree[0]["events"]),
            R"({"reset":{"catch":false,"handler":"r"},"submit":{"catch":false,"handler":"s"}})");
  EXPECT_EQ(tree[0]["children"][0]["events"]["changing"]["handler"], "c");
  EXPECT_EQ(tree[1]["component"], "components/todo-item/todo-item");
  EXPECT_EQ(tree[1]["events"]["toggle-done"]["handler"], "t");
  EXPECT_EQ(tree[1]["events"]["remove"]["catch"], true);
  // A built-in element fires only the events of the built-in table.
  errors.clear();
  // The same options are passed again, so it is the tag <view> that gets the event refused and not
  // a missing component.
  EXPECT_FALSE(CompileQvml("p.qvml", "<view bind:toggle-done=\"t\"/>", tree, errors, options));
}

}  // namespace
}  // namespace qvapkg::compiler
