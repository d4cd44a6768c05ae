/*
 * Links pages from in-memory source trees with LinkQvml and checks the resulting tree, its
 * templates and the file and line recorded on its nodes. One group of tests covers how includes
 * and imports combine, another the located error for a faulty file. Two more build chains of
 * includes that would grow too large or nest too deep once joined, though each file is small by
 * itself. ResolveQvmlPath, which turns a src into a path from the root, is tested directly at the
 * end.
 */
#include "compiler/qvml_linker.h"

#include <gtest/gtest.h>

#include "compiler/script_text.h"

namespace qvapkg::compiler {
namespace {

// The page imports card, defines row itself and includes the header, so its templates come from
// two files. The template in deeper.qvml is two imports away and the one in header.qvml arrives by
// include; neither may end up among the page's templates.
SourceTree Files() {
  return {
      {"pages/a/a.qvml",
       "<import src=\"../../common/card\"/>\n"
       "<template name=\"row\"><text>{{label}}</text></template>\n"
       "<include src=\"/common/header.qvml\"/>\n"
       "<template is=\"card\" data=\"{{...item, index: i, label}}\"/>\n"
       "<template is=\"{{kind}}\"/>"},
      {"common/card.qvml",
       "<import src=\"deeper\"/>\n"
       "<template name=\"card\"><view>{{title}}</view></template>"},
      {"common/deeper.qvml", "<template name=\"hidden\"><view/></template>"},
      {"common/header.qvml",
       "<template name=\"unused\"><view/></template>\n<view class=\"header\">{{title}}</view>"},
  };
}

TEST(QvmlLinkerTest, IncludesSpliceContentAndImportsBringTemplates) {
  LinkedQvml linked;
  CompileErrors errors;
  ASSERT_TRUE(LinkQvml(Files(), "pages/a/a.qvml", QvmlOptions(), linked, errors))
      << FormatCompileError(errors[0]);
  // The three nodes are the header's view and the two uses of a template; the import, the
  // definition of row and the include leave no node of their own.
  ASSERT_EQ(linked.tree.size(), 3u);
  EXPECT_EQ(linked.tree[0]["tag"], "view") << "the include's content, less its template";
  EXPECT_EQ(linked.tree[0]["attrs"]["class"], "header");
  // The data entries keep their written order: a spread, a renamed value, and the short form
  // "label", which serves as both name and expression. Within an entry the keys are sorted by
  // JsonCpp, so "expr" comes before "name".
  EXPECT_EQ(CompactJson(linked.tree[1]["data"]),
            R"([{"spread":"item"},{"expr":"i","name":"index"},{"expr":"label","name":"label"}])");
  // The column is that of the expression, past the 16 characters up to and including the opening
  // braces.
  EXPECT_EQ(CompactJson(linked.tree[2]["is"]), R"([{"column":17,"expr":"kind","line":5}])");
  // Each node names the file it was written in, for the view's messages.
  EXPECT_EQ(linked.tree[0]["file"], "common/header.qvml");
  EXPECT_EQ(linked.tree[1]["file"], "pages/a/a.qvml");
  EXPECT_FALSE(linked.tree[0]["children"][0].isMember("file")) << "the file of its parent";
  EXPECT_EQ(linked.templates["card"][0]["file"], "common/card.qvml");
  EXPECT_EQ(linked.templates["row"][0]["file"], "pages/a/a.qvml");
  // Own and imported templates; an import is not followed further.
  EXPECT_EQ(linked.templates.getMemberNames(), (std::vector<std::string>{"card", "row"}));
}

// An include inside an element, and an include inside what was included:
// each spliced node names its own file, and what it holds inherits it, so
// that a failing binding at any depth is reported at its own file's line.
TEST(QvmlLinkerTest, NestedIncludesCarryTheirFiles) {
  // The src "inner" has no folder, so it resolves beside parts/middle.qvml, where it is written,
  // and not beside the page that includes that file.
  const SourceTree sources{
      {"pages/a/a.qvml", "<view class=\"outer\">\n  <include src=\"/parts/middle\"/>\n</view>"},
      {"parts/middle.qvml", "<text>{{m}}</text>\n<view class=\"mid\"><include src=\"inner\"/></view>"},
      {"parts/inner.qvml", "\n\n<text>{{i}}</text>"},
  };
  LinkedQvml linked;
  CompileErrors errors;
  ASSERT_TRUE(LinkQvml(sources, "pages/a/a.qvml", QvmlOptions(), linked, errors))
      << FormatCompileError(errors[0]);
  ASSERT_EQ(linked.tree.size(), 1u);
  const Json::Value& outer = linked.tree[0];
  EXPECT_EQ(outer["file"], "pages/a/a.qvml");
  // The line breaks and spaces around the include make no text nodes, so only the two included
  // elements are left.
  ASSERT_EQ(outer["children"].size(), 2u) << CompactJson(outer);
  const Json::Value& middle_text = outer["children"][0];
  const Json::Value& middle_view = outer["children"][1];
  EXPECT_EQ(middle_text["file"], "parts/middle.qvml");
  EXPECT_EQ(middle_view["file"], "parts/middle.qvml");
  EXPECT_EQ(middle_view["attrs"]["class"], "mid");
  ASSERT_EQ(middle_view["children"].size(), 1u) << CompactJson(middle_view);
  const Json::Value& inner_text = middle_view["children"][0];
  EXPECT_EQ(inner_text["file"], "parts/inner.qvml");
  EXPECT_EQ(inner_text["line"], 3) << "the line in its own file";
}

TEST(QvmlLinkerTest, FaultsAreLocatedErrors) {
  // Columns count from 1 and point as near to the fault as the case allows: at the element, at the
  // attribute, or inside the binding. In data="{{a b}}" the "b" is the 28th character of the line,
  // where a colon was expected. The case with "hidden" imports the card after the use and still
  // lists it as known, so imports are gathered before uses are checked.
  const std::pair<std::string, std::string> cases[] = {
      {"<template is=\"crad\"/>", "pages/a/a.qvml:1:1: unknown template \"crad\" (none defined or imported)"},
      {"<template is=\"hidden\"/><import src=\"/common/card\"/>",
       "pages/a/a.qvml:1:1: unknown template \"hidden\" (known: card)"},
      {"<import src=\"nothere.qvml\"/>", "pages/a/a.qvml:1:1: <import src=\"nothere.qvml\">: there is no file pages/a/nothere.qvml"},
      {"<include src=\"../../../x\"/>", "pages/a/a.qvml:1:1: <include src=\"../../../x\"> points outside the source folder"},
      {"<view>\n <template name=\"x\"/></view>", "pages/a/a.qvml:2:2: <template name> must stand at the top level"},
      {"<include src=\"a\"/>", "pages/a/a.qvml:1:1: files include each other: pages/a/a.qvml -> pages/a/a.qvml"},
      {"<template name=\"x\"/><template name=\"x\"/>", "pages/a/a.qvml:1:21: template \"x\" is defined twice"},
      {"<template name=\"x\" is=\"y\"/>", "pages/a/a.qvml:1:1: <template> takes either name"},
      {"<template is=\"x\" data=\"{{a b}}\"/>", "pages/a/a.qvml:1:28: expected \":\" after a in data"},
      {"<template is=\"x\" data=\"{{...}}\"/>", "pages/a/a.qvml:1:26: nothing to spread after \"...\" in data"},
      {"<template is=\"x\" data=\"{{1: a}}\"/>", "pages/a/a.qvml:1:26: a data entry is"},
      {"<template is=\"x\" data=\"item\"/>", "pages/a/a.qvml:1:18: data takes one {{ }} binding"},
      {"<import/>", "pages/a/a.qvml:1:1: <import> needs src"},
      {"<include src=\"{{f}}\"/>", "pages/a/a.qvml:1:10: src of <include> names a file"},
  };
  for (const auto& [text, expected] : cases) {
    // Only the page is replaced; the files under common/ stay, so the import in the "hidden" case
    // finds its target.
    SourceTree sources = Files();
    sources["pages/a/a.qvml"] = text;
    LinkedQvml linked;
    CompileErrors errors;
    EXPECT_FALSE(LinkQvml(sources, "pages/a/a.qvml", QvmlOptions(), linked, errors)) << text;
    ASSERT_FALSE(errors.empty()) << text;
    const std::string got = FormatCompileError(errors[0]);
    EXPECT_EQ(got.compare(0, expected.size(), expected), 0) << text << "\n got: " << got;
  }
}

TEST(QvmlLinkerTest, IncludesThatMultiplyAreCutOffAtTheirLimit) {
  // Each file includes the next one four times: 4^10 copies of the last.
  SourceTree sources;
  for (int i = 0; i < 10; ++i) {
    std::string text;
    for (int n = 0; n < 4; ++n) text += "<include src=\"f" + std::to_string(i + 1) + "\"/>";
    sources["f" + std::to_string(i) + ".qvml"] = text;
  }
  sources["f10.qvml"] = "";  // nothing but includes counts as well
  LinkedQvml linked;
  CompileErrors errors;
  EXPECT_FALSE(LinkQvml(sources, "f0.qvml", QvmlOptions(), linked, errors));
  // The work stops with one error, not with one for each of the 1048576 copies.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("grows past 100000 elements"), std::string::npos) << errors[0].message;
}

// Each file nests within the limit, but includes inside deep elements would
// nest the linked tree past it, beyond what the view can render.
TEST(QvmlLinkerTest, IncludesCannotNestThePagePastTheLimit) {
  // The three generated files hold 100 nested views each, with the include of the next file
  // innermost, so p0 fills depths 1 to 100, p1 101 to 200, and p2 starts at 201.
  SourceTree sources{{"pages/a/a.qvml", "<include src=\"/parts/p0\"/>"}};
  for (int i = 0; i < 3; ++i) {
    std::string text;
    for (int level = 0; level < 100; ++level) text += "<view>";
    text += "<include src=\"/parts/p" + std::to_string(i + 1) + "\"/>";
    for (int level = 0; level < 100; ++level) text += "</view>";
    sources["parts/p" + std::to_string(i) + ".qvml"] = text;
  }
  // The last generated file includes p3, so it has to exist for nesting to be the one fault in the
  // tree.
  sources["parts/p3.qvml"] = "<text>x</text>";
  LinkedQvml linked;
  CompileErrors errors;
  EXPECT_FALSE(LinkQvml(sources, "pages/a/a.qvml", QvmlOptions(), linked, errors));
  // The reported column follows from the same count: 56 opening tags of six characters stand
  // before the 57th, which puts it at 56 * 6 + 1 = 337.
  ASSERT_EQ(errors.size(), 1u);
  // The 57th element of the third file is the 257th of the page.
  EXPECT_EQ(FormatCompileError(errors[0]),
            "parts/p2.qvml:1:337: <view> nests deeper than 256 elements where it "
            "is included; flatten the files that include it");
}

TEST(QvmlLinkerTest, PathsResolveFromTheFileOrTheRoot) {
  // The ending is added when src lacks it and is not doubled when it is there. A leading slash
  // starts from the root, while other paths start from the folder of the file, with "." and ".."
  // worked out.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"pages/a/a.qvml", "card", "pages/a/card.qvml"},
      {"pages/a/a.qvml", "../../common/card.qvml", "common/card.qvml"},
      {"pages/a/a.qvml", "/common/card", "common/card.qvml"},
      {"a.qvml", "./x/y.qvml", "x/y.qvml"},
  };
  for (const auto& [file, src, expected] : cases) {
    std::string path;
    EXPECT_TRUE(ResolveQvmlPath(file, src, path)) << src;
    EXPECT_EQ(path, expected) << src;
  }
  std::string path;
  // A file at the root has no folder above it inside the source tree, so a single ".." already
  // leaves it.
  EXPECT_FALSE(ResolveQvmlPath("a.qvml", "../b", path));
}

}  // namespace
}  // namespace qvapkg::compiler
