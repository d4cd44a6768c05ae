/*
 * Checks the app shell page, the service page and the service script, first through the helpers
 * that read the configuration and then through whole routed requests. The helpers turn a Json
 * configuration into its text, the root, the tab bar position and the first view; the index page
 * puts all four into its template. Expected pages are built from the same built-in template by
 * plain substitution, so they follow changes to its wording. Fill order matters, as a later fill
 * also sees text that an earlier one inserted, and the tests with tags inside the configuration
 * pin this down.
 */
#include "pages/app_shell_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "support/routing.h"

namespace qvapkg {
namespace {

using namespace std::string_literals;

using testing::BuiltinText;
using testing::HiddenBuiltinFile;
using testing::MakeFiles;
using testing::ReplaceAll;
using testing::Route;
using testing::Routed;

// An empty object is not the same as a default Json::Value, which is null: the first prints as {}
// and the second as null, and the tables below use both.
Json::Value Object() { return Json::Value(Json::objectValue); }

Json::Value WithTabBar(const Json::Value& tab_bar) {
  Json::Value config = Object();
  config["tabBar"] = tab_bar;
  return config;
}

Json::Value WithPosition(const Json::Value& position) {
  Json::Value tab_bar = Object();
  tab_bar["position"] = position;
  return WithTabBar(tab_bar);
}

Json::Value WithRoot(const Json::Value& root) {
  Json::Value config = Object();
  config["root"] = root;
  return config;
}

// Keys go in as b, a, c, d and come out sorted. Text beyond ASCII is escaped as UTF-16, so U+1F600
// becomes the pair d83d de00, while the slash stays as it is. The number 0.1 prints with 17
// significant digits, which shows its nearest double, whereas 1.5 is exact and stays short.
TEST(ConfigToJsonTextTest, CompactSortedAndEscaped) {
  Json::Value nested = Object();
  nested["z"] = 1;
  nested["y"] = Json::Value(Json::arrayValue);
  nested["y"].append(1.5);
  nested["y"].append(true);
  nested["y"].append(Json::Value());
  Json::Value config = Object();
  config["b"] = "caf\xC3\xA9 \xF0\x9F\x98\x80";  // "café" and U+1F600
  config["a"] = nested;
  config["c"] = "q\"b\\s/\n\x01";
  config["d"] = 0.1;

  EXPECT_EQ(ConfigToJsonText(config),
            "{\"a\":{\"y\":[1.5,true,null],\"z\":1},"
            "\"b\":\"caf\\u00e9 \\ud83d\\ude00\","
            "\"c\":\"q\\\"b\\\\s/\\n\\u0001\","
            "\"d\":0.10000000000000001}");
  EXPECT_EQ(ConfigToJsonText(Json::Value()), "null");
  EXPECT_EQ(ConfigToJsonText(Object()), "{}");
}

// A root of another type counts as absent and is not converted, so 5 gives an empty text and not
// "5". The array case matters because JsonCpp refuses a lookup by name on an array, so the type
// has to be checked first.
TEST(AppRootOfTest, OnlyAStringRoot) {
  const struct {
    Json::Value config;
    std::string root;
  } cases[] = {
      {Json::Value(), ""},
      {Object(), ""},
      {WithRoot("pages/index/index"), "pages/index/index"},
      {WithRoot(""), ""},
      {WithRoot(5), ""},
      {WithRoot(Object()), ""},
      {WithRoot(Json::Value()), ""},
      {Json::Value(Json::arrayValue), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppRootOf(c.config), c.root) << c.config.toStyledString();
  }
}

// The comparison is exact: another case or a trailing space makes it false. The tab bars that are
// a string, an array or a number check that the position is looked up in an object only.
TEST(IsTabBarAtTopTest, OnlyThePositionStringTop) {
  const struct {
    Json::Value config;
    bool top;
  } cases[] = {
      {Json::Value(), false},
      {Object(), false},
      {WithTabBar(Json::Value()), false},
      {WithTabBar(Object()), false},
      // A tab bar that is not an object has no position.
      {WithTabBar("top"), false},
      {WithTabBar(Json::Value(Json::arrayValue)), false},
      {WithTabBar(1), false},
      {WithPosition("top"), true},
      {WithPosition("Top"), false},
      {WithPosition("bottom"), false},
      {WithPosition("top "), false},
      {WithPosition(Json::Value()), false},
      {WithPosition(true), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTabBarAtTop(c.config), c.top) << c.config.toStyledString();
  }
}

TEST(FirstViewOfTest, OnlyAListedRootWithAPlainPath) {
  // Lists the given pages next to the root. The refused paths below are all listed too, so it is
  // their form, not a missing entry, that makes the first view empty.
  auto with = [](const Json::Value& root, std::initializer_list<const char*> pages) {
    Json::Value config = WithRoot(root);
    config["pages"] = Json::Value(Json::arrayValue);
    for (const char* page : pages) config["pages"].append(page);
    return config;
  };
  // An accepted path is made of ASCII letters, digits, dots, hyphens and underscores between
  // single slashes. A segment may contain a dot, as in a_b.c, but may not be "." or "..", and none
  // may be empty, which rules out a leading, trailing or doubled slash.
  const struct {
    Json::Value config;
    std::string first_view;
  } cases[] = {
      {with("pages/index/index", {"pages/a/a", "pages/index/index"}), "pages/index/index"},
      {with("p-1/a_b.c/Z9", {"p-1/a_b.c/Z9"}), "p-1/a_b.c/Z9"},
      {with("pages/index/index", {"pages/a/a"}), ""},
      {WithRoot("pages/index/index"), ""},
      {with(5, {"5"}), ""},
      {with("", {""}), ""},
      // Whatever could leave the attribute or the app's folder.
      {with("a\"><script>x</script>", {"a\"><script>x</script>"}), ""},
      {with("a b", {"a b"}), ""},
      {with("../a", {"../a"}), ""},
      {with("a/./b", {"a/./b"}), ""},
      {with("/a", {"/a"}), ""},
      {with("a//b", {"a//b"}), ""},
      {with("a/", {"a/"}), ""},
      {with("caf\xC3\xA9", {"caf\xC3\xA9"}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstViewOf(c.config), c.first_view) << c.config.toStyledString();
  }
}

// The built-in template with each tag replaced by plain text substitution.
std::string ExpectedIndexPage(const std::string& config_json,
                              const std::string& root, bool top,
                              const std::string& first_view = "") {
  // Replacing every occurrence gives the same result as the page's own fills only because the
  // built-in template holds the config, root and ip tags once each. A configuration that itself
  // contains tags would make the two differ.
  std::string page = BuiltinText("/template/index.html");
  page = ReplaceAll(page, "{{= _.config}}", config_json);
  page = ReplaceAll(page, "{{= _.root}}", root);
  page = ReplaceAll(page, "{{= _.ip}}", "127.0.0.1");
  page = ReplaceAll(page, "{{if _.topBar}}tabbar-root-top{{/}}",
                    top ? "tabbar-root-top" : "");
  // The opening tag is 18 characters long and the closing one 5, hence the offsets below. The
  // search for the closing tag starts at the section, so it finds the one that belongs to it.
  const std::size_t section = page.find("{{if _.firstView}}");
  const std::size_t end = page.find("{{/}}", section);
  const std::string frame = page.substr(section + 18, end - section - 18);
  // Without a first view the whole section goes, tags and frame alike. With one, just the two
  // section tags go and the path is put into the frame.
  page.replace(section, end + 5 - section,
               first_view.empty() ? "" : ReplaceAll(frame, "{{= _.firstViewPath}}", first_view));
  return ReplaceAll(page, "{{= _.version}}", "1.0.0.0");
}

// The root is set but the configuration has no pages list, so the page shows the root in its
// script and still has no frame. The last check makes sure that no tag of the template is left
// unfilled.
TEST(IndexPageTest, BuiltinTemplateFilledWithRootTopBarAndVersion) {
  Json::Value config = WithPosition("top");
  config["root"] = "pages/index/index";
  FileStore files;
  const Routed page = Route("/", files, config);

  EXPECT_TRUE(page.ok);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.mime, "text/html");
  EXPECT_EQ(page.body, ExpectedIndexPage(ConfigToJsonText(config),
                                         "pages/index/index", true));
  EXPECT_EQ(page.body.find("<iframe"), std::string::npos) << "the root is no listed page";
  for (const char* part :
       {"var __qvConfig__ = {\"root\":\"pages/index/index\",\"tabBar\":"
        "{\"position\":\"top\"}};",
        "var __root__ = 'pages/index/index';", "var __ip__ = '127.0.0.1';",
        "class=\"tabbar-root tabbar-root-top\"",
        "href=\"/css/index.css?v=1.0.0.0\"", "href=\"/css/app.css?v=1.0.0.0\"",
        "src=\"/script/build.js?v=1.0.0.0\"", "src=\"/script/recorder.js\""}) {
    EXPECT_NE(page.body.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(page.body.find("{{"), std::string::npos);
}

TEST(IndexPageTest, StartsTheFrameOfTheFirstPageWhenItIsListed) {
  Json::Value config = WithRoot("pages/index/index");
  // The member does not exist yet; JsonCpp creates it as null, and append turns it into an array.
  // Listing the root there is the one thing that makes the frame appear.
  config["pages"].append("pages/index/index");
  FileStore files;
  const Routed page = Route("/", files, config);
  EXPECT_EQ(page.body, ExpectedIndexPage(ConfigToJsonText(config), "pages/index/index", false,
                                         "pages/index/index"));
  EXPECT_NE(page.body.find("<div class=\"scrollable\"><iframe name=\"view-1\" class=\"view-frame "
                           "view-frame-active\" src=\"/app/pages/index/index.qvml\"></iframe></div>"),
            std::string::npos)
      << page.body;
}

TEST(IndexPageTest, NullConfigAndTabBarNotAtTop) {
  FileStore files;
  // None of these has a string root or the exact position, so each page gets an empty root and no
  // top class, while the configuration's own text still shows the odd value.
  for (const Json::Value& config :
       {Json::Value(), WithPosition("Top"), WithPosition("bottom"),
        WithRoot(5), WithRoot(Object())}) {
    const Routed page = Route("/", files, config);
    EXPECT_EQ(page.body,
              ExpectedIndexPage(ConfigToJsonText(config), "", false));
    EXPECT_NE(page.body.find("class=\"tabbar-root \""), std::string::npos);
    EXPECT_NE(page.body.find("var __root__ = '';"), std::string::npos);
  }
  EXPECT_NE(Route("/", files).body.find("var __qvConfig__ = null;"),
            std::string::npos);
}

// A package's configuration and root stand inside the pages' inline
// scripts: whatever they hold, they stay values there.  A tag they hold is
// filled as every inserted text is, with a value escaped the same way.
TEST(IndexPageTest, HostileRootAndConfigStayValues) {
  // Counts the start of a script end tag without its closing bracket, because a browser also ends
  // a script when a space or a slash follows the name.
  const auto script_ends = [](const std::string& body) {
    std::size_t count = 0;
    for (std::size_t at = body.find("</script"); at != std::string::npos; at = body.find("</script", at + 1)) ++count;
    return count;
  };
  // Holds what could end a script string or the script itself: both quotes, an end tag, a line
  // feed and U+2028, which is a line terminator in JavaScript. In the escaped form each is a
  // backslash sequence, and the less-than sign becomes \x3c so that no tag can form.
  const std::string hostile = "a'\"</script><script>x()</script>\n\xE2\x80\xA8";
  const std::string escaped = "a\\'\\\"\\x3c/script>\\x3cscript>x()\\x3c/script>\\x0a\\u2028";
  Json::Value config = WithRoot(hostile);
  config["window"]["title"] = "</script><script>y()</script>";
  Json::Value tagged = WithRoot(hostile);
  tagged["window"]["title"] = "{{= _.root}}";
  FileStore files;
  for (const char* path : {"/", "/appservice"}) {
    // The same page with a harmless root gives the number of script ends the template itself has.
    // A hostile value must not add to it.
    const std::size_t plain = script_ends(Route(path, files, WithRoot("pages/a")).body);
    for (const Json::Value& c : {config, tagged}) {
      const std::string body = Route(path, files, c).body;
      EXPECT_EQ(script_ends(body), plain) << path << "\n" << body;
      EXPECT_EQ(body.find("<script>x()"), std::string::npos) << path;
      EXPECT_EQ(body.find("<script>y()"), std::string::npos) << path;
    }
  }
  EXPECT_NE(Route("/", files, config).body.find("var __root__ = '" + escaped + "';"), std::string::npos);
  // The root fill takes the first root tag, here the one inside the title.
  EXPECT_NE(Route("/", files, tagged).body.find("\"title\":\"" + escaped + "\""), std::string::npos);
}

// Runs with a null and with an object configuration, since both must give a valid assignment in
// the page's script. The version tag occurs twice in the template, and both links must carry the
// number.
TEST(ServicePageTest, BuiltinTemplateFilledWithConfigAndVersion) {
  FileStore files;
  for (const Json::Value& config : {Json::Value(), WithRoot("pages/a")}) {
    const Routed page = Route("/appservice", files, config);
    EXPECT_TRUE(page.ok);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.mime, "text/html");
    std::string expected = BuiltinText("/template/service.html");
    expected = ReplaceAll(expected, "{{= _.config}}", ConfigToJsonText(config));
    expected = ReplaceAll(expected, "{{= _.version}}", "1.0.0.0");
    EXPECT_EQ(page.body, expected);
    EXPECT_NE(page.body.find("var __qvConfig = " + ConfigToJsonText(config) +
                             ";"),
              std::string::npos);
    EXPECT_NE(page.body.find("src=\"/script/bridge.js?v=1.0.0.0\""),
              std::string::npos);
    EXPECT_NE(page.body.find("src=\"/script/service.js?v=1.0.0.0\""),
              std::string::npos);
    EXPECT_NE(page.body.find("src=\"/app-service.js\""), std::string::npos);
  }
}

TEST(AppShellPagesTest, PackageTemplatesTakeThePlaceOfTheBuiltinOnes) {
  const std::string tags =
      "{{= _.config}}|{{= _.root}}|{{= _.ip}}|{{if _.topBar}}top{{/}}|"
      "{{= _.version}} {{= _.version}}|{{= _.ip}}";
  // Both paths get the same text, so differences in the output come from the pages alone. The
  // index page fills the first ip tag and leaves the second, but fills both version tags; the
  // service page leaves root, ip and the top bar section as they stand.
  FileStore files = MakeFiles(
      {{"/template/index.html", tags}, {"/template/service.html", tags}});
  Json::Value config = WithPosition("top");
  config["root"] = "r";

  EXPECT_EQ(Route("/", files, config).body,
            "{\"root\":\"r\",\"tabBar\":{\"position\":\"top\"}}|r|127.0.0.1|"
            "top|1.0.0.0 1.0.0.0|{{= _.ip}}");
  // The service page fills config and version only.
  EXPECT_EQ(Route("/appservice", files).body,
            "null|{{= _.root}}|{{= _.ip}}|{{if _.topBar}}top{{/}}|"
            "1.0.0.0 1.0.0.0|{{= _.ip}}");
}

TEST(AppShellPagesTest, LaterFillsSeeTheTextThatEarlierFillsInserted) {
  // This template has no root tag, so the root's text reaches the page solely as part of the
  // configuration.
  FileStore files = MakeFiles(
      {{"/template/index.html", "{{= _.config}} {{= _.ip}} {{= _.version}}"}});
  // The ip tag inside the configuration's text is the first one, so it is
  // the one filled; every version tag is filled, inserted ones included.
  const Json::Value config = WithRoot("{{= _.ip}} {{= _.version}}");
  EXPECT_EQ(Route("/", files, config).body,
            "{\"root\":\"127.0.0.1 1.0.0.0\"} {{= _.ip}} 1.0.0.0");
}

// A missing template still counts as an answer: the request succeeds with status 200 and the HTML
// type, and just the body is empty. A missing service script, tested below, is reported as not ok
// instead.
TEST(AppShellPagesTest, MissingTemplateGivesAnEmptyPage) {
  const HiddenBuiltinFile no_index("/template/index.html");
  const HiddenBuiltinFile no_service("/template/service.html");
  FileStore files;
  for (const char* path : {"/", "/appservice"}) {
    const Routed page = Route(path, files);
    EXPECT_TRUE(page.ok) << path;
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.mime, "text/html") << path;
    EXPECT_EQ(page.body, "") << path;
  }
}

TEST(ServiceScriptTest, PackageBytesUnchangedOrNothing) {
  // The s suffix keeps the NUL and the text after it; a plain literal would end there. The version
  // tag in the script shows that it is served without any template fill.
  const std::string script = "var v = '{{= _.version}}';\n\0tail"s;
  FileStore files = MakeFiles({{"/app-service.js", script}});
  Routed served = Route("/app-service.js", files, WithRoot("r"));
  EXPECT_TRUE(served.ok);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.mime, "application/javascript");
  EXPECT_EQ(served.body, script);

  FileStore none;
  // The status and the type are the same as for a script that exists, so ok is the one value
  // besides the body that tells a caller the package has none.
  served = Route("/app-service.js", none);
  EXPECT_FALSE(served.ok);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.mime, "application/javascript");
  EXPECT_EQ(served.body, "");
}

}  // namespace
}  // namespace qvapkg
