/*
 * Compiles a small in-memory app through CompileApp and checks what its components turn into, both
 * when the app is sound and when one part of it is broken. AppWithComponents builds the base tree.
 * The first test reads the generated page frame back as JSON through CallArgument and looks up
 * call positions in the service script. The second applies a few file changes to a new copy of the
 * tree for each case and looks for one located message among the errors.
 */
#include "compiler/component_compiler.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include "compiler/app_compiler.h"

namespace qvapkg::compiler {
namespace {

// A page that uses a card component, which uses a badge component.
SourceTree AppWithComponents() {
  return {
      {"app.json", "{\"pages\": [\"pages/a/a\"], \"usingComponents\": {\"badge\": \"/components/badge/badge\"}}"},
      {"pages/a/a.js", "Page({});"},
      {"pages/a/a.json", "{\"navigationBarTitleText\": \"A\",\n \"usingComponents\": {\"card\": \"../../components/card/card\"}}"},
      {"pages/a/a.qvml", "<card title=\"{{t}}\" bind:select=\"onSelect\"><text slot=\"footer\">f</text></card>"},
      {"components/card/card.json", "{\"component\": true}"},
      {"components/card/card.js", "Component({});"},
      {"components/card/card.qvml", "<view><slot/><slot name=\"footer\"/><badge/></view>"},
      {"components/card/card.qvss", ".c { margin: 8rpx; }"},
      {"components/badge/badge.json", "{\"component\": true}"},
      {"components/badge/badge.js", "Component({});"},
      {"components/badge/badge.qvml", "<text>!</text>"},
  };
}

// Cuts the text between "callee(" and the first ");" after it and parses that as JSON. The
// argument must therefore hold no ");" of its own, even inside a string, or the cut comes too
// early and the parse fails. Keep this in mind when adding text to the templates or styles above.
Json::Value CallArgument(const std::string& script, const std::string& callee) {
  const std::size_t start = script.find(callee + "(");
  EXPECT_NE(start, std::string::npos) << callee;
  const std::size_t from = start + callee.size() + 1;
  const std::size_t end = script.find(");", from);
  Json::Value value;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(script.substr(from, end - from), value));
  return value;
}

TEST(ComponentCompilerTest, UsedComponentsReachTheFrameAndTheServiceScript) {
  PackageEntries entries;
  CompileErrors errors;
  ASSERT_TRUE(CompileApp(AppWithComponents(), entries, errors))
      << (errors.empty() ? "" : FormatCompileError(errors[0]));
  const std::string& frame = entries.at("/page-frame.js");
  const Json::Value page = CallArgument(frame, "__qvView__.defineTemplates")["pages/a/a"][0];
  // The page's json says "../../components/card/card"; from pages/a/ that climbs two folders, so
  // the frame holds the path from the root, the same text that keys defineComponents.
  EXPECT_EQ(page["component"], "components/card/card");
  EXPECT_EQ(page["events"]["select"]["handler"], "onSelect");
  const Json::Value components = CallArgument(frame, "__qvView__.defineComponents");
  // The card's view holds the plain slot at 0, the footer slot at 1 and the badge at 2. The card's
  // json names no components, so its badge tag resolves through the usingComponents of app.json.
  EXPECT_EQ(components["components/card/card"]["tree"][0]["children"][2]["component"],
            "components/badge/badge");
  EXPECT_EQ(components["components/card/card"]["style"], ".c { margin: 8rpx; }");
  // No page uses badge directly; it has to be reached through the card's template.
  EXPECT_TRUE(components.isMember("components/badge/badge"));

  const std::string& service = entries.at("/app-service.js");
  // The search text holds the opening of the call and the closing quote of the path, so neither a
  // bare mention of the path nor a longer path matches.
  const std::size_t card = service.find("__qvLoadComponent__(\"components/card/card\"");
  const std::size_t first_page = service.find("__qvLoadPage__(");
  EXPECT_NE(card, std::string::npos);
  EXPECT_LT(card, first_page) << "components are defined before the pages that use them";

  // usingComponents is no window setting, and component files are not
  // carried as static files.
  EXPECT_EQ(entries.at("/app-config.json").find("../../components"), std::string::npos);
  EXPECT_EQ(entries.count("/components/card/card.json"), 0u);
}

struct ErrorCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> changes;  // file, new text ("" removes)
  const char* expected;  // "file:line:column: start of message"
};

TEST(ComponentCompilerTest, FaultsAreLocatedErrors) {
  const ErrorCase cases[] = {
      {"a tag no usingComponents names", {{"pages/a/a.qvml", "<view>\n  <cart/></view>"}},
       "pages/a/a.qvml:2:3: unknown element <cart>"},
      {"a missing component file", {{"components/card/card.js", ""}},
       "pages/a/a.json:2:30: component <card> (../../components/card/card) has no file components/card/card.js"},
      {"a json that is no component", {{"components/badge/badge.json", "{}"}},
       "app.json:1:55: component <badge> (/components/badge/badge) is no component"},
      {"a component json nested past the reader's limit",
       {{"components/badge/badge.json", std::string(5000, '[') + std::string(5000, ']')}},
       "app.json:1:55: component <badge> (/components/badge/badge) is no component: "
       "components/badge/badge.json nests deeper than 64 levels"},
      {"a path outside the folder", {{"pages/a/a.json", "{\"usingComponents\": {\"card\": \"../../../x\"}}"}},
       "pages/a/a.json:1:30: the component of <card> must be a path inside the source folder"},
      {"a component that uses itself through another",
       {{"components/badge/badge.json", "{\"component\": true, \"usingComponents\": {\"card\": \"../card/card\"}}"},
        {"components/badge/badge.qvml", "<view>\n<card/></view>"}},
       "components/badge/badge.qvml:2:1: components use each other in a circle: "
       "components/card/card -> components/badge/badge -> components/card/card"},
      {"a component that uses its own tag", {{"components/badge/badge.qvml", "<badge/>"}},
       "components/badge/badge.qvml:1:1: components use each other in a circle: "
       "components/badge/badge -> components/badge/badge"},
      {"a tag name of a built-in element", {{"pages/a/a.json", "{\"usingComponents\": {\"button\": \"/components/card/card\"}}"}},
       "pages/a/a.json:1:32: <button> is a built-in element"},
      {"a slot outside a component", {{"pages/a/a.qvml", "<slot/>"}},
       "pages/a/a.qvml:1:1: <slot> belongs in the template of a component"},
      {"a fault inside a component's template", {{"components/card/card.qvml", "<view>"}},
       "components/card/card.qvml:1:1: <view> is not closed"},
      {"an event name a component cannot fire", {{"pages/a/a.qvml", "<card bind:se.lect=\"f\"/>"}},
       "pages/a/a.qvml:1:7: unknown directive \"bind:se.lect\""},
  };
  for (const ErrorCase& c : cases) {
    // A new tree for each case keeps one case's removed or replaced files from showing up in the
    // next.
    SourceTree sources = AppWithComponents();
    for (const auto& [file, text] : c.changes) {
      if (text.empty()) sources.erase(file);
      else sources[file] = text;
    }
    PackageEntries entries;
    CompileErrors errors;
    EXPECT_FALSE(CompileApp(sources, entries, errors)) << c.what;
    std::string all;
    bool found = false;
    for (const CompileError& error : errors) {
      const std::string line = FormatCompileError(error);
      all += line + "\n";
      // The expected text has to match from the start of the line, so the position is checked
      // along with the message, while the end of a long message may differ. One matching error is
      // enough, since a single change may cause several.
      found = found || line.compare(0, std::string(c.expected).size(), c.expected) == 0;
    }
    EXPECT_TRUE(found) << c.what << "\nexpected: " << c.expected << "\ngot:\n" << all;
  }
}

}  // namespace
}  // namespace qvapkg::compiler
