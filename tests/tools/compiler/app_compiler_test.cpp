/*
 * Runs CompileApp on source trees held in memory and checks the package entries or the errors that
 * come out. The tests start from MinimalApp(), change a few files and compile; CompileOk() serves
 * those that expect success, while the error tests call CompileApp themselves to see the error
 * list. Generated scripts are read back through CallArgument(), which turns the argument of a call
 * into JSON, so the checks compare values and not their escaped spelling. The last test compiles
 * the demo app from disk instead.
 */
#include "compiler/app_compiler.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qvapkg::compiler {
namespace {

SourceTree MinimalApp() {
  return {
      {"app.json",
       "{\n"
       "  \"pages\": [\"pages/a/a\", \"pages/b/b\"],\n"
       "  \"window\": {\"navigationBarTitleText\": \"T\"},\n"
       "  \"tabBar\": {\"list\": [\n"
       "    {\"pagePath\": \"pages/a/a\", \"text\": \"A\", \"iconPath\": \"images/i.png\",\n"
       "     \"selectedIconPath\": \"/images/i.png\"}\n"
       "  ]}\n"
       "}\n"},
      {"app.js", "App({});"},
      {"app.qvss", ".x { width: 10rpx; }"},
      {"pages/a/a.qvml", "<view>{{n}}</view>"},
      {"pages/a/a.js", "Page({ data: { n: 1 } });"},
      {"pages/a/a.qvss", ".a { color: red; }"},
      {"pages/a/a.json", "{\"navigationBarTitleText\": \"Page A\"}"},
      {"pages/b/b.qvml", "<text>b</text>"},
      {"pages/b/b.js", "const u = require('../../utils/u.js'); Page({});"},
      {"utils/u.js", "module.exports = 1;"},
      {"images/i.png", "abc"},
      {"data/list.json", "[1]"},
  };
}

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(text, value)) << text;
  return value;
}

// A failed compile is recorded without stopping the test, and whatever entries there are come
// back, so a caller that goes on to look one up has to expect an empty result.
PackageEntries CompileOk(const SourceTree& sources) {
  PackageEntries entries;
  CompileErrors errors;
  EXPECT_TRUE(CompileApp(sources, entries, errors))
      << (errors.empty() ? "" : FormatCompileError(errors[0]));
  return entries;
}

// The argument of the one call in a generated script: "f(<json>);".
Json::Value CallArgument(const std::string& script, const std::string& callee) {
  // Cuts off the callee with its "(" and the final ");". For "f({"a":1});" the prefix is 2
  // characters and the script 11, which leaves 11 - 2 - 2 = 7 characters: {"a":1}. Further
  // statements in the script would end up in that slice and fail the JSON parse.
  const std::string prefix = callee + "(";
  EXPECT_EQ(script.compare(0, prefix.size(), prefix), 0) << script;
  EXPECT_EQ(script.substr(script.size() - 2), ");");
  return ParseJson(script.substr(prefix.size(), script.size() - prefix.size() - 2));
}

TEST(AppCompilerTest, WritesTheEntriesTheLibraryAndRuntimeRead) {
  const PackageEntries entries = CompileOk(MinimalApp());
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.first);
  // Comparing the full list also proves what is left out: app.json, the page settings, the
  // templates, the styles and utils/u.js get no entry under their own names, while the image and
  // data/list.json are copied.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "/app-config.json", "/app-qvss.js", "/app-service.js",
                       "/app-service.js.map", "/data/list.json", "/images/i.png", "/page-frame.js",
                       "/pages/a/a.html", "/pages/b/b.html"}));
  EXPECT_EQ(entries.at("/images/i.png"), "abc");
}

TEST(AppCompilerTest, ConfigurationTakesTheShapeTheLibraryAssemblesFrom) {
  const Json::Value config = ParseJson(CompileOk(MinimalApp()).at("/app-config.json"));
  EXPECT_EQ(config["pages"].size(), 2u);
  // The app's window settings move from the top level to "global", and those of a page are filed
  // under the name of its HTML entry.
  EXPECT_FALSE(config.isMember("window"));
  EXPECT_EQ(config["global"]["window"]["navigationBarTitleText"], "T");
  EXPECT_EQ(config["page"]["/pages/a/a.html"]["window"]["navigationBarTitleText"], "Page A");
  // Page b has no settings file, yet its window must be an object and not absent.
  EXPECT_TRUE(config["page"]["/pages/b/b.html"]["window"].isObject());
  const Json::Value& tab = config["tabBar"]["list"][0];
  // The icon file holds the bytes "abc", whose base64 form is "YWJj". Both icon paths give the
  // same data, so the leading "/" of the second makes no difference.
  EXPECT_EQ(tab["iconData"], "YWJj");
  EXPECT_EQ(tab["selectedIconData"], "YWJj");
  EXPECT_FALSE(tab.isMember("iconPath"));
  EXPECT_FALSE(tab.isMember("selectedIconPath"));
  EXPECT_EQ(tab["text"], "A");
}

TEST(AppCompilerTest, ServiceScriptDefinesEveryModuleThenStartsAppAndPages) {
  const PackageEntries entries = CompileOk(MinimalApp());
  const std::string& script = entries.at("/app-service.js");
  // Returns where the text starts, so that calls can be compared for order. A text that isn't
  // found fails here and the test goes on with npos, the largest value.
  const auto at = [&](const std::string& text) {
    const std::size_t pos = script.find(text);
    EXPECT_NE(pos, std::string::npos) << text << "\n" << script;
    return pos;
  };
  at("module.exports = 1;");
  const std::size_t app = at("__qvRequire__(\"app.js\");");
  const std::size_t page_a = at("__qvLoadPage__(\"pages/a/a\", \"pages/a/a.js\");");
  const std::size_t page_b = at("__qvLoadPage__(\"pages/b/b\", \"pages/b/b.js\");");
  // A module has to be defined before anything requires it, and the app has to run before its
  // pages load, in the order app.json lists them.
  EXPECT_LT(at("__qvDefine__(\"pages/b/b.js\""), app);
  EXPECT_LT(app, page_a);
  EXPECT_LT(page_a, page_b);
  EXPECT_NE(script.find("//# sourceMappingURL=/app-service.js.map"), std::string::npos);
  const Json::Value map = ParseJson(entries.at("/app-service.js.map"));
  std::set<std::string> sources;
  // A set makes the check independent of the order of the sources in the map.
  for (const Json::Value& source : map["sources"]) sources.insert(source.asString());
  for (const char* file : {"app.js", "pages/a/a.js", "pages/b/b.js", "utils/u.js"}) {
    EXPECT_EQ(sources.count(file), 1u) << file << " is named by its own path";
  }
}

TEST(AppCompilerTest, ScriptsMayUseTypeScriptModulesAndPackagesOfNodeModules) {
  // The files in "changes" are laid over MinimalApp(). The "bundled" text is matched as the
  // bundler prints it, not as the source spells it: ' ' in left-pad comes out as " ".
  struct Case {
    const char* name;
    SourceTree changes;
    const char* bundled;  // text of the module that must be in the bundle
  };
  const Case cases[] = {
      {"TypeScript page",
       {{"pages/a/a.ts", "const n: number = 41;\nPage({ data: { n: n + 1 } });"}},
       "n: n + 1"},
      {"ES module import",
       {{"pages/b/b.js", "import { twice } from '../../utils/twice.js';\nPage({ data: { n: twice(2) } });"},
        {"utils/twice.js", "export function twice(x) { return 2 * x; }"}},
       "return 2 * x;"},
      {"package of node_modules",
       {{"pages/b/b.js", "import pad from 'left-pad';\nPage({ data: { s: pad('a') } });"},
        {"node_modules/left-pad/package.json", "{\"name\": \"left-pad\", \"main\": \"lib/pad.js\"}"},
        {"node_modules/left-pad/lib/pad.js", "module.exports = function pad(s) { return ' ' + s; };"}},
       "return \" \" + s;"},
      {"name from the source root", {{"pages/b/b.js", "const u = require('utils/u');\nPage({ data: { u } });"}},
       "module.exports = 1;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceTree sources = MinimalApp();
    // The TypeScript file takes the place of the page's script, so the JavaScript one is removed
    // to leave a single script for the page.
    if (c.changes.count("pages/a/a.ts") != 0) sources.erase("pages/a/a.js");
    for (const auto& [path, text] : c.changes) sources[path] = text;
    const PackageEntries entries = CompileOk(sources);
    // CompileOk() has already recorded the failure; without this, at() would throw on the missing
    // entry and the remaining cases wouldn't run.
    if (entries.empty()) continue;
    EXPECT_NE(entries.at("/app-service.js").find(c.bundled), std::string::npos)
        << entries.at("/app-service.js");
    for (const auto& [name, bytes] : entries) {
      EXPECT_EQ(name.find("node_modules"), std::string::npos) << name << " is bundled, not copied";
      EXPECT_FALSE(name.ends_with(".ts")) << name;
    }
  }
}

TEST(AppCompilerTest, PageFrameHoldsEveryTemplateAndTheAppStyle) {
  const PackageEntries entries = CompileOk(MinimalApp());
  // Templates are keyed by page path without a leading "/" or an extension, and each holds an
  // array of root nodes, hence the [0].
  const Json::Value templates = CallArgument(entries.at("/page-frame.js"), "__qvView__.defineTemplates");
  EXPECT_EQ(templates["pages/a/a"][0]["tag"], "view");
  EXPECT_EQ(templates["pages/b/b"][0]["tag"], "text");
  // The style reaches the view as one string with its rpx length still unconverted.
  EXPECT_EQ(CallArgument(entries.at("/app-qvss.js"), "__qvView__.setAppStyle"),
            ".x { width: 10rpx; }");
}

// The statements of a page's HTML file, one a line, from its one bare
// script element.
std::vector<std::string> PageScriptLines(const std::string& html) {
  // The 8 below is the length of "<script>": with the tag at position p, the body starts at p + 8
  // and runs for close - p - 8 characters.
  const std::size_t open = html.find("<script>");
  const std::size_t close = html.find("</script>");
  EXPECT_NE(open, std::string::npos) << html;
  EXPECT_EQ(html.find("<script>", open + 1), std::string::npos) << html;
  std::vector<std::string> lines;
  std::istringstream body(html.substr(open + 8, close - open - 8));
  for (std::string line; std::getline(body, line);) lines.push_back(line);
  return lines;
}

TEST(AppCompilerTest, PageHtmlHoldsItsStyleScriptInOneBareScriptElement) {
  SourceTree sources = MinimalApp();
  // An HTML parser ends a script element at the first "</script>", even inside a string literal,
  // so a raw copy of this style would cut the script short. The "{{= _.path}}" part imitates a
  // placeholder that must not survive in that spelling either.
  const std::string hostile = ".a::after { content: \"</script><!-- {{= _.path}}\"; }";
  sources["pages/a/a.qvss"] = hostile;
  // The entity &lt; decodes to "<", so this text turns into "</script>" only after the template is
  // parsed, and the output has to escape it again.
  sources["pages/a/a.qvml"] = "<view>{{a}} &lt;/script> _.version}}</view>";
  const PackageEntries entries = CompileOk(sources);
  const std::vector<std::string> lines = PageScriptLines(entries.at("/pages/a/a.html"));
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    // Not one "<" may appear in the script lines, which rules out an early end tag and a comment
    // opener together.
    EXPECT_EQ(line.find('<'), std::string::npos) << line;
    EXPECT_EQ(line.find("_.path}}"), std::string::npos) << line;
  }
  // Escaping must not change the value: parsed back, the argument equals the original style.
  EXPECT_EQ(CallArgument(lines.back(), "__qvView__.setPageStyle"), hostile);
  const std::string& frame = entries.at("/page-frame.js");
  EXPECT_EQ(frame.find('<'), std::string::npos);
  EXPECT_EQ(frame.find("_.version}}"), std::string::npos);
  // Text is split into parts at its bindings: {{a}} is part 0, and the literal text after it, with
  // the entity decoded, is part 1.
  EXPECT_EQ(CallArgument(frame, "__qvView__.defineTemplates")["pages/a/a"][0]["children"][0]["text"][1],
            " </script> _.version}}");
  // A page without a style file still gets its (empty) style script.
  EXPECT_EQ(CallArgument(PageScriptLines(entries.at("/pages/b/b.html")).back(), "__qvView__.setPageStyle"), "");
}

TEST(AppCompilerTest, PageHtmlHandsTheViewTheInitialDataThatTheScriptGivesPlainly) {
  // A page's data is handed over when it can be read from the script without running it. Literals
  // become compact JSON text, a page without data gives "{}", and a call such as Date.now() has no
  // value at compile time, so nothing is handed over. The last case adds text that could end the
  // script element, and U+2028, a line separator, which must come back as its UTF-8 bytes E2 80
  // A8.
  struct Case {
    const char* script;
    const char* data;  // the JSON text handed over; nullptr for none
  };
  const Case cases[] = {
      {"Page({ data: { n: 1, list: ['x'] } });", R"({"n":1,"list":["x"]})"},
      {"Page({ onLoad() {} });", "{}"},
      {"Page({ data: { n: Date.now() } });", nullptr},
      {"Page({ data: { s: '</script><!-- _.path}}', t: '\u2028' } });",
       "{\"s\":\"</script><!-- _.path}}\",\"t\":\"\xE2\x80\xA8\"}"},
  };
  for (const Case& c : cases) {
    SourceTree sources = MinimalApp();
    sources["pages/a/a.js"] = c.script;
    const std::vector<std::string> lines = PageScriptLines(CompileOk(sources).at("/pages/a/a.html"));
    // Without initial data the style's call is the single line left.
    if (c.data == nullptr) {
      EXPECT_EQ(lines.size(), 1u) << c.script;
      continue;
    }
    ASSERT_EQ(lines.size(), 2u) << c.script;
    // The style's call ends the script, where the live reload looks for it.
    EXPECT_EQ(lines[1].rfind("__qvView__.setPageStyle(", 0), 0u) << lines[1];
    // A string of JSON text: the view parses it, nothing runs it.
    EXPECT_EQ(lines[0].find('<'), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("_.path}}"), std::string::npos) << lines[0];
    // The JSON text is itself wrapped in a JSON string, so CallArgument() takes off one layer and
    // the result is compared as text, not as an object.
    const Json::Value argument = CallArgument(lines[0], "__qvView__.setInitialData");
    ASSERT_TRUE(argument.isString()) << lines[0];
    EXPECT_EQ(argument.asString(), c.data);
  }
}

// One fault put into a fresh MinimalApp() and the first error it must give. Lines and columns
// count from 1; 0 and 0 stand for a problem with the file as a whole, such as a missing one. The
// message is a fragment to search for, not the full text.
struct SourceErrorCase {
  const char* name;
  std::function<void(SourceTree&)> change;
  const char* file;
  int line;
  int column;
  const char* message;
};

TEST(AppCompilerTest, MalformedSourceIsReportedAndNothingIsProduced) {
  const SourceErrorCase cases[] = {
      {"no app.json", [](SourceTree& s) { s.erase("app.json"); }, "app.json", 0, 0, "missing"},
      {"app.json syntax", [](SourceTree& s) { s["app.json"] = "{\n  \"pages\": [\"a\",]\n}"; },
       "app.json", 2, 17, "not valid JSON"},
      {"app.json not an object", [](SourceTree& s) { s["app.json"] = "[1]"; }, "app.json", 1, 1,
       "must hold a JSON object"},
      {"no pages", [](SourceTree& s) { s["app.json"] = "{\"pages\": []}"; }, "app.json", 1, 11,
       "\"pages\" must list at least one page"},
      {"page without qvml", [](SourceTree& s) { s.erase("pages/b/b.qvml"); }, "app.json", 2, 26,
       "page \"pages/b/b\" has no file pages/b/b.qvml"},
      {"page without script", [](SourceTree& s) { s.erase("pages/a/a.js"); }, "app.json", 2, 13,
       "page \"pages/a/a\" has no file pages/a/a.js"},
      {"page with extension",
       [](SourceTree& s) { s["app.json"] = "{\"pages\": [\"pages/a/a.qvml\"]}"; }, "app.json", 1, 12,
       "without a leading \"/\" and without an extension"},
      {"entry page unknown",
       [](SourceTree& s) { s["app.json"] = "{\"pages\": [\"pages/a/a\"], \"entryPagePath\": \"x\"}"; },
       "app.json", 1, 43, "\"entryPagePath\" must be one of the pages"},
      {"tab page unknown",
       [](SourceTree& s) {
         // The value "c" starts at column 59, so the error points at the path and not at its key
         // or at the tab.
         s["app.json"] = "{\"pages\": [\"pages/a/a\"], \"tabBar\": {\"list\": [{\"pagePath\": \"c\"}]}}";
       },
       "app.json", 1, 59, "the \"pagePath\" of a tab must be one of the pages"},
      {"icon missing", [](SourceTree& s) { s.erase("images/i.png"); }, "app.json", 5, 56,
       "icon file images/i.png does not exist"},
      {"template error", [](SourceTree& s) { s["pages/b/b.qvml"] = "<view>\n<text>"; },
       "pages/b/b.qvml", 2, 1, "<text> is not closed"},
      {"page settings syntax", [](SourceTree& s) { s["pages/a/a.json"] = "{x}"; }, "pages/a/a.json",
       1, 2, "not valid JSON"},
      // Past the reader's own limit of 1000 levels it throws; either way the
      // library reads no configuration deeper than 64.
      {"app.json nested 100,000 deep",
       [](SourceTree& s) {
         // The outer object is level 1 and the first "[", at column 31, is level 2, so level 65,
         // the first one too deep, opens at column 31 + 63 = 94.
         s["app.json"] = "{\"pages\": [\"pages/a/a\"], \"x\": " + std::string(100000, '[') +
                         std::string(100000, ']') + "}";
       },
       "app.json", 1, 94, "nests arrays and objects deeper than 64 levels"},
      {"page settings nested one level too deep",
       [](SourceTree& s) {
         std::string text;
         for (int i = 0; i < 65; ++i) text += "{\"a\":\n";
         s["pages/a/a.json"] = text + "1" + std::string(65, '}');
       },
       "pages/a/a.json", 65, 1, "deeper than 64 levels"},
      {"page style error", [](SourceTree& s) { s["pages/a/a.qvss"] = ".a {"; }, "pages/a/a.qvss", 1,
       4, "\"{\" is not closed"},
      {"app style error", [](SourceTree& s) { s["app.qvss"] = "}"; }, "app.qvss", 1, 1,
       "closes no block"},
      {"reserved name", [](SourceTree& s) { s["app-config.json"] = "{}"; }, "app-config.json", 0, 0,
       "taken by the compiled package"},
      {"script syntax error",
       [](SourceTree& s) { s["pages/b/b.js"] = "Page({\n  data: {a: 1,,}\n});"; },
       "pages/b/b.js", 2, 15, "Expected identifier but found \",\""},
      {"syntax error in a required module", [](SourceTree& s) { s["utils/u.js"] = "module.exports = ;"; },
       "utils/u.js", 1, 18, "Unexpected \";\""},
      {"TypeScript error",
       [](SourceTree& s) {
         s.erase("pages/a/a.js");
         s["pages/a/a.ts"] = "const n: number = 1\nPage({ data: { n } ) });";
       },
       "pages/a/a.ts", 2, 20, "Expected \"}\" but found \")\""},
      {"missing module", [](SourceTree& s) { s["pages/b/b.js"] = "import x from './gone.js';\nPage({x});"; },
       "pages/b/b.js", 1, 15, "Could not resolve \"./gone.js\""},
      {"module outside the source folder",
       [](SourceTree& s) { s["pages/b/b.js"] = "require('../../../outside.js');"; }, "pages/b/b.js", 1,
       9, "Could not resolve \"../../../outside.js\""},
  };
  for (const SourceErrorCase& c : cases) {
    SourceTree sources = MinimalApp();
    c.change(sources);
    // Starts with an entry in the output, because a failed compile has to empty it and not leave
    // old entries that look like a result.
    PackageEntries entries = {{"/stale", "x"}};
    CompileErrors errors;
    EXPECT_FALSE(CompileApp(sources, entries, errors)) << c.name;
    EXPECT_TRUE(entries.empty()) << c.name;
    ASSERT_FALSE(errors.empty()) << c.name;
    // Just the first error is compared; a fault may cause more. The assertion above keeps this
    // index valid and ends the whole test when it fails.
    const CompileError& e = errors[0];
    EXPECT_EQ(e.file, c.file) << c.name;
    EXPECT_EQ(e.line, c.line) << c.name << ": " << FormatCompileError(e);
    EXPECT_EQ(e.column, c.column) << c.name << ": " << FormatCompileError(e);
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.name << ": " << e.message;
  }
}

TEST(AppCompilerTest, EveryProblemIsReportedInOneRun) {
  // Two independent faults: a page whose template is gone, reported where app.json lists it, and
  // an unknown tag in the other page's template. The first must not keep the second from being
  // found.
  SourceTree sources = MinimalApp();
  sources.erase("pages/a/a.qvml");
  sources["pages/b/b.qvml"] = "<vie/>";
  PackageEntries entries;
  CompileErrors errors;
  EXPECT_FALSE(CompileApp(sources, entries, errors));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(FormatCompileError(errors[0]).substr(0, 14), "app.json:2:13:");
  // The 21 characters cover the place and the first letter of the message, which leaves its
  // wording free.
  EXPECT_EQ(FormatCompileError(errors[1]).substr(0, 21), "pages/b/b.qvml:1:1: u");
}

TEST(AppCompilerTest, ByteOrderMarksOfTextFilesAreDropped) {
  // The three bytes of the UTF-8 byte order mark, put before one file of each kind that the
  // compiler parses here: configuration, template, page settings and script.
  const std::string bom = "\xEF\xBB\xBF";
  SourceTree sources = MinimalApp();
  for (const char* path : {"app.json", "pages/a/a.qvml", "pages/a/a.json", "pages/a/a.js"}) {
    sources[path] = bom + sources[path];
  }
  sources["data/list.json"] = bom + "[1]";
  const PackageEntries entries = CompileOk(sources);
  EXPECT_EQ(CallArgument(entries.at("/page-frame.js"), "__qvView__.defineTemplates")["pages/a/a"][0]["tag"], "view");
  // The mark must be gone from the whole bundle, not just from its start, since modules sit in the
  // middle of it.
  EXPECT_EQ(entries.at("/app-service.js").find(bom), std::string::npos);
  EXPECT_EQ(entries.at("/data/list.json"), bom + "[1]");  // static files keep their bytes
}

TEST(AppCompilerTest, ErrorsOfAnEarlierRunDoNotFailThisOne) {
  PackageEntries entries;
  // CompileApp adds to the caller's list, so success has to depend on the errors of this run and
  // not on whether the list is empty. The old error stays, hence a size of 1.
  CompileErrors errors = {CompileError{"old", 1, 1, "earlier"}};
  EXPECT_TRUE(CompileApp(MinimalApp(), entries, errors));
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(entries.empty());
}

TEST(AppCompilerTest, TheDemoAppCompiles) {
  SourceTree sources;
  std::string error;
  // The macro has to expand to a string literal, since it is joined with "/demo" at compile time.
  ASSERT_TRUE(ReadSourceTree(QVAPKG_EXAMPLES_DIR "/demo", sources, error)) << error;
  const PackageEntries entries = CompileOk(sources);
  EXPECT_EQ(entries.count("/pages/todo/todo.html"), 1u);
  EXPECT_EQ(entries.count("/images/todo.png"), 1u);
  // Scripts go into the bundle, so a module gets no entry of its own.
  EXPECT_EQ(entries.count("/utils/todos.js"), 0u);
}

}  // namespace
}  // namespace qvapkg::compiler
