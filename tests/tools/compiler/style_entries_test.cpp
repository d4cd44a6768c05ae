/*
 * Checks that CSS text survives being wrapped into a build entry and read back. AppStyleEntry and
 * PageStyleEntry make the entry, StyleOfEntry must return the same bytes or nullopt for anything
 * else, and StylesOfBuild does this over a whole package and sorts the results into one app style
 * and a map of page styles.
 */
#include "compiler/style_entries.h"

#include <gtest/gtest.h>

#include "rules/entry_names.h"

namespace qvapkg::compiler {
namespace {

// Each style comes back from its entry as it went in, whatever it holds,
// and the entry ends no script early.
TEST(StyleEntriesTest, AStyleComesBackFromItsEntry) {
  const std::string styles[] = {
      "",
      ".a { color: red; }",
      ".a::after { content: \"</script><script>alert(1)</script>\"; }",
      "/* <!-- */ .b { content: '\\\\'; }\n\t.c {}",
      "\xE2\x80\xA8 .\xE4\xB8\xAD { width: 10rpx; }",
  };
  for (const std::string& style : styles) {
    SCOPED_TRACE(style);
    const std::string initial_data = "__qvView__.setInitialData(\"{\\\"a\\\": 1}\");\n";
    for (const std::string& entry :
         {AppStyleEntry(style), PageStyleEntry("", style), PageStyleEntry(initial_data, style)}) {
      EXPECT_EQ(StyleOfEntry(entry), style);
    }
    // Equal first and last positions mean the page entry has no second closing tag. The third
    // style holds two of its own, so copying it in raw would move the first match.
    EXPECT_EQ(PageStyleEntry("", style).find("</script>"), PageStyleEntry("", style).rfind("</script>"));
    EXPECT_EQ(AppStyleEntry(style).find('<'), std::string::npos);
  }
}

TEST(StyleEntriesTest, OtherBytesCarryNoStyle) {
  // Near misses matter here: a call with more code after it must give nullopt, not the style "a".
  const std::string entries[] = {
      "",
      "__qvView__.setAppStyle(",
      "__qvView__.setAppStyle(1);",
      "__qvView__.setAppStyle(\"a\"); alert(1);",
      "<!DOCTYPE html><html><body>hello</body></html>",
      "<!DOCTYPE html><html><head><script>__qvView__.setPageStyle(\"a\"); x();</script></head><body></body></html>",
      "__qvView__.defineTemplates({});",
  };
  for (const std::string& entry : entries) {
    EXPECT_EQ(StyleOfEntry(entry), std::nullopt) << entry;
  }
}

TEST(StyleEntriesTest, ABuildsStylesByPage) {
  const tool::PackageEntries entries = {
      {std::string(kAppStyleScriptEntry), AppStyleEntry(".app {}")},
      {"/pages/a/a.html", PageStyleEntry("__qvView__.setInitialData(\"{}\");\n", ".a {}")},
      {"/pages/b/b.html", PageStyleEntry("", "")},
      {"/static/help.html", "<p>help</p>"},
      {"/pages/a/a.js", "x"},
  };
  const BuildStyles styles = StylesOfBuild(entries);
  EXPECT_EQ(styles.app, ".app {}");
  // Keys drop the leading slash and ".html". A page with an empty style still gets its key, while
  // help.html, which carries no style, gets none.
  const std::map<std::string, std::string> pages = {{"pages/a/a", ".a {}"}, {"pages/b/b", ""}};
  EXPECT_EQ(styles.pages, pages);
}

}  // namespace
}  // namespace qvapkg::compiler
