/*
 * Checks that the text PageFrameEntry writes for a page frame is read back by PageFrameOfEntry
 * with equal values, and that text of another shape is refused. The first test sends JSON values
 * through both functions in turn; the second gives the reader near misses directly.
 */
#include "compiler/page_frame_entry.h"

#include <gtest/gtest.h>
#include <json/reader.h>

namespace qvapkg::compiler {
namespace {

Json::Value Parsed(const std::string& json) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(json, value)) << json;
  return value;
}

// The page frame comes back from its entry as it went in, the parts left
// out read as empty, and the entry stays one line per part with no "<".
TEST(PageFrameEntryTest, APageFrameComesBackFromItsEntry) {
  // A null pointer stands for a part that is left out, which is a different input from "{}"; the
  // last case passes "{}" for the named templates to cover that.
  struct Case {
    const char* templates;
    const char* named;
    const char* components;
  };
  // The third case puts a call and ");" inside a string, so a reader that splits the entry at such
  // text would fail here.
  const Case cases[] = {
      {R"({})", nullptr, nullptr},
      {R"({"pages/a/a": [{"tag": "view", "children": [{"text": "</script>\n<!--"}]}]})", nullptr, nullptr},
      {R"({"pages/a/a": []})", R"({"pages/a/a": {"row": [{"text": "__qvView__.x(1);"}]}})", nullptr},
      {R"({"pages/a/a": []})", nullptr, R"({"components/c/c": {"tree": [], "style": ".c{}"}})"},
      {R"({"pages/a/a": [{"text": "\u2028 \u00e9"}]})", R"({})", R"({"c": {"tree": []}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templates);
    const Json::Value templates = Parsed(c.templates);
    const Json::Value named = c.named ? Parsed(c.named) : Json::Value();
    const Json::Value components = c.components ? Parsed(c.components) : Json::Value();
    const std::string entry = PageFrameEntry(templates, named, components);
    EXPECT_EQ(entry.find('<'), std::string::npos);
    const std::optional<Json::Value> frame = PageFrameOfEntry(entry);
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)["templates"], templates);
    // A part left out goes in as null and comes back as an empty object, and JsonCpp does not hold
    // these two equal.
    EXPECT_EQ((*frame)["namedTemplates"], named.isNull() ? Json::Value(Json::objectValue) : named);
    EXPECT_EQ((*frame)["components"], components.isNull() ? Json::Value(Json::objectValue) : components);
  }
}

// The near misses include a missing semicolon, an array as argument, code after the call, parts in
// the wrong order and a part given twice.
TEST(PageFrameEntryTest, OtherBytesCarryNoPageFrame) {
  const std::string entries[] = {
      "",
      "__qvView__.defineTemplates({})",
      "__qvView__.defineTemplates([]);",
      "__qvView__.defineTemplates({}); alert(1);",
      "__qvView__.defineTemplates({});\nalert(1);",
      "__qvView__.defineComponents({});\n__qvView__.defineTemplates({});",
      "__qvView__.defineTemplates({});\n__qvView__.defineTemplates({});",
      "__qvView__.setAppStyle(\"\");",
  };
  for (const std::string& entry : entries) {
    EXPECT_EQ(PageFrameOfEntry(entry), std::nullopt) << entry;
  }
}

}  // namespace
}  // namespace qvapkg::compiler
