/*
 * Feeds the text of one "/app-config.json" to AssembleAppConfig and compares the whole resulting
 * Json::Value, as compact text, with an exact expected string. The text goes through a one-file
 * store into the assembly, and CompactJson writes the result back out, so one added, lost or
 * retyped member fails a case. Results come in three kinds: the complete config with defaults
 * filled in, the part that was done before a bad spot, or "null". Most expected strings are joined
 * from shared pieces, which fit only because members are written in byte order of their names. The
 * last test takes the same path through the package registry.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <cstddef>
#include <string>
#include <vector>

#include "interface/package_registry.h"
#include "support/package_builder.h"
#include "support/package_directory.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace qvapkg {
namespace {

// Comments and whitespace are switched off so that equal values give equal text. Json::Value keeps
// object members sorted by name, with capitals before small letters, so "Network" and "Setting"
// come before "appid" whatever order the input had. A value that was never assigned is written as
// "null".
std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["commentStyle"] = "None";
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// The bytes are copied as they stand, with no check or re-encoding, so a case can pass empty,
// broken or very long text.
FileStore StoreWithConfig(const std::string& app_config_json) {
  FileStore files;
  files["/app-config.json"] =
      Bytes(app_config_json.begin(), app_config_json.end());
  return files;
}

// The compact text of the AppConfig assembled from an "/app-config.json".
std::string Assembled(const std::string& app_config_json) {
  // Starts out null, so an expected "null" means that the assembly left nothing in it.
  Json::Value config;
  AssembleAppConfig(config, StoreWithConfig(app_config_json));
  return CompactJson(config);
}

// A count of 0 gives an empty string. The count must not be negative: the cast would turn it into
// a huge size for reserve(), and the call would throw.
std::string Repeat(const std::string& text, int times) {
  std::string result;
  result.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// Pieces of the expected texts: the members that the defaults add, each as
// it stands in the compact text.
const std::string kAppserviceDefault =
    R"("appserviceConfig":{"AppMaxRunningCount":5,"AppserviceMaxDataSize":1048576,)"
    R"("CDNBaseURL":"https://cdn.tessle.example/tessle",)"
    R"("HTTPSetting":{"DownloadMaxTimeoutMS":60000,"HTTPHeaderMode":"BlackList",)"
    R"("HTTPHeaderReferer":"tessle-service.example",)"
    R"("HeaderBlackList":["User-Agent"],"HeaderWhiteList":[],)"
    R"("RequestMaxTimeoutMS":60000,"UploadMaxTimeoutMS":60000,)"
    R"("WebsocketMaxTimeoutMS":60000}})";
// Kept apart from the "Setting" piece so that a case can join either one with a member of its own.
// These strings are built at start-up in the order they are written, so a piece has to stay above
// the constants that are joined from it.
const std::string kNetworkDefault =
    R"("Network":{"DownloadDomain":[],"RequestDomain":[],"UploadDomain":[],)"
    R"("WsRequestDomain":[]})";
// A default value stands in several places: in these pieces, in the first test, in the cases that
// write part of an object out by hand, and in the expected text of the default config test.
// Changing one means changing all of them.
const std::string kSettingDefault =
    R"("Setting":{"MaxBackgroundLifespan":300,"MaxCodeSize":5,)"
    R"("MaxDownloadConcurrent":5,"MaxLocalstorageSize":10,)"
    R"("MaxRequestConcurrent":5,"MaxUploadConcurrent":1,"MaxWebviewDepth":5})";
// A complete result holds exactly this text even if the package brings its own "userInfo", because
// that member is replaced and not merged.
const std::string kUserInfoDefault =
    R"("userInfo":{"city":"Haidian","gender":0,"headUrl":"/images/kd.png",)"
    R"("nickName":"Tarnwick","province":"Beijing"})";
// The four default window members, without braces.
const std::string kWindowDefaults =
    R"("backgroundTextStyle":"light","navigationBarBackgroundColor":"#fff",)"
    R"("navigationBarTextStyle":"black","navigationBarTitleText":"Velmora")";

// The default members up to "debug"; package members such as "entryPagePath"
// and "global" follow, then "isTourist".
const std::string kHead = R"("appid":"touristappid","appname":"debug",)" +
                          kAppserviceDefault + R"(,"babel":true,"debug":false)";
// The default "projectConfig" of a package without an "appid".
const std::string kProject = R"("projectConfig":{)" + kNetworkDefault + "," +
                             kSettingDefault + R"(,"appid":"touristappid"})";
// "userInfo" and a default "window" with an empty page table.
const std::string kTail =
    kUserInfoDefault + R"(,"window":{)" + kWindowDefaults + R"(,"pages":{}})";

// One input with the full compact text expected from it, not just the members that the case is
// about.
struct AssemblyCase {
  std::string app_config_json;
  std::string expected;
};

// The check does not stop at a failure, so one run reports all the failing cases of a table.
void ExpectAssembled(const std::vector<AssemblyCase>& cases) {
  for (const AssemblyCase& c : cases) {
    // Some inputs hold 100000 brackets or more, so the message names a case by its first 200
    // characters.
    EXPECT_EQ(Assembled(c.app_config_json), c.expected)
        << "app-config.json: " << c.app_config_json.substr(0, 200);
  }
}

// The expected text is written out in full, without the shared pieces, so an error in a piece
// cannot hide here. Besides the defaults it shows two derived members: "root" is the first of the
// two pages, and "window" gains an empty "pages" table although the package has no page windows.
TEST(AssembleAppConfigTest, CompletesAPageListWithTheDefaults) {
  EXPECT_EQ(
      Assembled(R"({"pages":["pages/index/index","pages/log/log"]})"),
      R"({"appid":"touristappid","appname":"debug",)"
      R"("appserviceConfig":{"AppMaxRunningCount":5,"AppserviceMaxDataSize":1048576,)"
      R"("CDNBaseURL":"https://cdn.tessle.example/tessle",)"
      R"("HTTPSetting":{"DownloadMaxTimeoutMS":60000,"HTTPHeaderMode":"BlackList",)"
      R"("HTTPHeaderReferer":"tessle-service.example",)"
      R"("HeaderBlackList":["User-Agent"],"HeaderWhiteList":[],)"
      R"("RequestMaxTimeoutMS":60000,"UploadMaxTimeoutMS":60000,)"
      R"("WebsocketMaxTimeoutMS":60000}},)"
      R"("babel":true,"debug":false,"isTourist":true,)"
      R"("pages":["pages/index/index","pages/log/log"],)"
      R"("projectConfig":{"Network":{"DownloadDomain":[],"RequestDomain":[],)"
      R"("UploadDomain":[],"WsRequestDomain":[]},)"
      R"("Setting":{"MaxBackgroundLifespan":300,"MaxCodeSize":5,)"
      R"("MaxDownloadConcurrent":5,"MaxLocalstorageSize":10,)"
      R"("MaxRequestConcurrent":5,"MaxUploadConcurrent":1,"MaxWebviewDepth":5},)"
      R"("appid":"touristappid"},)"
      R"("root":"pages/index/index",)"
      R"("userInfo":{"city":"Haidian","gender":0,"headUrl":"/images/kd.png",)"
      R"("nickName":"Tarnwick","province":"Beijing"},)"
      R"("window":{"backgroundTextStyle":"light",)"
      R"("navigationBarBackgroundColor":"#fff","navigationBarTextStyle":"black",)"
      R"("navigationBarTitleText":"Velmora","pages":{}}})");
}

// The stored name is one letter short of the right one. Its content "{}" would give a full set of
// defaults if it were read, so a null result shows that the name must match exactly and that no
// defaults are added without a config file.
TEST(AssembleAppConfigTest, WithoutAConfigFileLeavesTheConfigNull) {
  Json::Value config;
  AssembleAppConfig(config, FileStore{{"/app-config.jsn", Bytes{'{', '}'}}});
  EXPECT_TRUE(config.isNull());
}

// The ending is removed once and only in small letters: "a.html.html" gives "a.html", ".html"
// gives an empty root, and "a.HTML" would stay. Only "root" gets the shortened text;
// "entryPagePath" and "pages" keep what the package wrote.
TEST(AssembleAppConfigTest, TakesTheEntryPageWithoutItsHtmlEnding) {
  // There are two gaps to fill because of the sorted names: "entryPagePath" falls between "debug"
  // and "isTourist", and "pages" between "isTourist" and "projectConfig". The root is passed as
  // JSON text with its own quotes, so that a case can also expect 5, false or null. A filled gap
  // has to bring its own comma: in front for the first, at the end for the second.
  auto entry = [](const std::string& before_is_tourist,
                  const std::string& after_is_tourist,
                  const std::string& root) {
    return "{" + kHead + before_is_tourist + R"(,"isTourist":true,)" +
           after_is_tourist + kProject + R"(,"root":)" + root + "," + kTail +
           "}";
  };
  ExpectAssembled({
      {R"({"entryPagePath":"pages/a/a.html"})",
       entry(R"(,"entryPagePath":"pages/a/a.html")", "", R"("pages/a/a")")},
      {R"({"entryPagePath":"a.html.html"})",
       entry(R"(,"entryPagePath":"a.html.html")", "", R"("a.html")")},
      {R"({"entryPagePath":".html"})",
       entry(R"(,"entryPagePath":".html")", "", R"("")")},
      {R"({"entryPagePath":"pages/a/a.HTML"})",
       entry(R"(,"entryPagePath":"pages/a/a.HTML")", "",
             R"("pages/a/a.HTML")")},
      {R"({"entryPagePath":"pages/a/a.htm"})",
       entry(R"(,"entryPagePath":"pages/a/a.htm")", "", R"("pages/a/a.htm")")},
      {R"({"entryPagePath":"a.html/b"})",
       entry(R"(,"entryPagePath":"a.html/b")", "", R"("a.html/b")")},
      // Scalars keep their type unless their text ends in ".html".
      {R"({"entryPagePath":5})", entry(R"(,"entryPagePath":5)", "", "5")},
      {R"({"entryPagePath":false})",
       entry(R"(,"entryPagePath":false)", "", "false")},
      // The entry page beats the package's root, which beats the page list;
      // "pages" is read only when both are missing or null.
      {R"({"entryPagePath":"e","root":"r","pages":"not a list"})",
       entry(R"(,"entryPagePath":"e")", R"("pages":"not a list",)", R"("e")")},
      {R"({"entryPagePath":null,"root":"r.html","pages":["p"]})",
       entry(R"(,"entryPagePath":null)", R"("pages":["p"],)", R"("r")")},
      {R"({"root":null,"pages":["p.html","q"]})",
       entry("", R"("pages":["p.html","q"],)", R"("p")")},
      // No entry page at all: the first page is read through the writing
      // accessors, which leave "pages" holding one null.
      {R"({})", entry("", R"("pages":[null],)", "null")},
      {R"({"pages":null})", entry("", R"("pages":[null],)", "null")},
      {R"({"pages":[]})", entry("", R"("pages":[null],)", "null")},
      {R"({"pages":[null,"b"]})", entry("", R"("pages":[null,"b"],)", "null")},
  });
}

// Icon data wins over an icon path: "iconData":"xyz" turns "a.png" into
// "data:image/png;base64,xyz", and "selectedIconData" creates a "selectedIconPath" that was not
// there. The data member itself stays, and the number 7 becomes text only inside the new path.
// Without data a path such as "b.png" is left alone. A null entry keeps its place in the list, so
// the positions of the others do not shift.
TEST(AssembleAppConfigTest, InlinesTabBarIconsAndStripsPagePaths) {
  // The inputs give "root":"r", so the page list is never consulted and no "pages":[null] appears
  // in the expected text.
  auto with_tab_bar = [](const std::string& tab_bar) {
    return "{" + kHead + R"(,"isTourist":true,)" + kProject +
           R"(,"root":"r","tabBar":)" + tab_bar + "," + kTail + "}";
  };
  ExpectAssembled({
      {R"({"root":"r","tabBar":{"position":"top","list":[)"
       R"({"pagePath":"pages/a/a.html","iconPath":"a.png","iconData":"xyz",)"
       R"("selectedIconData":"sel"},)"
       R"({"pagePath":3,"iconPath":"b.png","selectedIconPath":"b2.png"},)"
       R"(null,)"
       R"({"pagePath":"pages/c/c","iconData":7}]}})",
       with_tab_bar(
           R"({"list":[)"
           R"({"iconData":"xyz","iconPath":"data:image/png;base64,xyz",)"
           R"("pagePath":"pages/a/a","selectedIconData":"sel",)"
           R"("selectedIconPath":"data:image/png;base64,sel"},)"
           R"({"iconPath":"b.png","pagePath":3,"selectedIconPath":"b2.png"},)"
           R"(null,)"
           R"({"iconData":7,"iconPath":"data:image/png;base64,7",)"
           R"("pagePath":"pages/c/c"}],"position":"top"})")},
      // Skipped without change: no list, a list that is not an array, an
      // empty list, a null tab bar.
      {R"({"root":"r","tabBar":{"color":"#000"}})",
       with_tab_bar(R"({"color":"#000"})")},
      {R"({"root":"r","tabBar":{"list":{"pagePath":"a.html"}}})",
       with_tab_bar(R"({"list":{"pagePath":"a.html"}})")},
      {R"({"root":"r","tabBar":{"list":[]}})", with_tab_bar(R"({"list":[]})")},
      {R"({"root":"r","tabBar":null})", with_tab_bar("null")},
  });
}

// Covers two sources that end up in "window": the window settings, taken from the package or from
// "global", and the "page" entries, gathered under "window"."pages". The sources stay in the
// result unchanged. In the case with both "pages/a" and "pages/a.html", the first is visited first
// and writes {"v":1}, then the second loses its ending and overwrites it with {"v":2}, although it
// stands first in the input. The older {"old":1} is gone because an entry is replaced whole.
TEST(AssembleAppConfigTest, GathersTheWindowAndThePageWindowTable) {
  // "global" belongs in the first gap, before "isTourist", and "page" in the second, before
  // "projectConfig". The window comes last and is passed with its braces, since its members are
  // what differs from case to case.
  auto with = [](const std::string& before_is_tourist,
                 const std::string& after_is_tourist,
                 const std::string& window) {
    return "{" + kHead + before_is_tourist + R"(,"isTourist":true,)" +
           after_is_tourist + kProject + R"(,"root":"r",)" + kUserInfoDefault +
           R"(,"window":)" + window + "}";
  };
  // "pages" sorts after the four default members, so a case can add its table straight behind
  // them.
  const std::string w = kWindowDefaults;
  ExpectAssembled({
      // The global window stands in for a missing one.
      {R"({"root":"r","global":{"window":{"navigationBarTitleText":"T"}}})",
       with(R"(,"global":{"window":{"navigationBarTitleText":"T"}})", "",
            R"({"backgroundTextStyle":"light",)"
            R"("navigationBarBackgroundColor":"#fff",)"
            R"("navigationBarTextStyle":"black",)"
            R"("navigationBarTitleText":"T","pages":{}})")},
      {R"({"root":"r","global":{"window":null}})",
       with(R"(,"global":{"window":null})", "", "{" + w + R"(,"pages":{}})")},
      {R"({"root":"r","global":{}})",
       with(R"(,"global":{})", "", "{" + w + R"(,"pages":{}})")},
      {R"({"root":"r","window":null})",
       with("", "", "{" + w + R"(,"pages":{}})")},
      // The package's own window wins over the global one; its members that
      // are missing or null come from the defaults.
      {R"({"root":"r","global":{"window":{"backgroundTextStyle":"global"}},)"
       R"("window":{"backgroundTextStyle":"dark","navigationBarTitleText":null,)"
       R"("enablePullDownRefresh":true}})",
       with(R"(,"global":{"window":{"backgroundTextStyle":"global"}})", "",
            R"({"backgroundTextStyle":"dark","enablePullDownRefresh":true,)"
            R"("navigationBarBackgroundColor":"#fff",)"
            R"("navigationBarTextStyle":"black",)"
            R"("navigationBarTitleText":"Velmora","pages":{}})")},
      // Page windows: a final ".html" dropped from the name, a missing
      // window given as an empty object, null entries skipped.
      {R"({"root":"r","page":{"pages/a.html":{"window":{"enablePullDownRefresh":true}},)"
       R"("pages/b":{},"pages/c":null,"pages/d":{"window":null}}})",
       with(
           "",
           R"("page":{"pages/a.html":{"window":{"enablePullDownRefresh":true}},)"
           R"("pages/b":{},"pages/c":null,"pages/d":{"window":null}},)",
           "{" + w +
               R"(,"pages":{"pages/a":{"enablePullDownRefresh":true},)"
               R"("pages/b":{},"pages/d":{}}})")},
      // The package's own table keeps its members; page entries replace
      // those of their name, and of two names that end in one key the later
      // in byte order wins.
      {R"({"root":"r","window":{"pages":{"pages/a":{"old":1},"pages/k":{"kept":1}}},)"
       R"("page":{"pages/a.html":{"window":{"v":2}},"pages/a":{"window":{"v":1}}}})",
       with(
           "",
           R"("page":{"pages/a":{"window":{"v":1}},"pages/a.html":{"window":{"v":2}}},)",
           "{" + w + R"(,"pages":{"pages/a":{"v":2},"pages/k":{"kept":1}}})")},
      {R"({"root":"r","window":{"pages":null}})",
       with("", "", "{" + w + R"(,"pages":{}})")},
      // A "page" that is not an object is skipped whole.
      {R"({"root":"r","page":"pages/a"})",
       with("", R"("page":"pages/a",)", "{" + w + R"(,"pages":{}})")},
      {R"({"root":"r","page":["pages/a"]})",
       with("", R"("page":["pages/a"],)", "{" + w + R"(,"pages":{}})")},
  });
}

// A null member counts as missing at the top level and inside "Network" and "Setting" alike:
// "debug":null becomes false and "UploadDomain":null becomes an empty list. How deep the filling
// goes depends on the member. "MaxCodeSize":8 survives while its neighbours are added, but an
// empty "appserviceConfig" stays empty.
TEST(AssembleAppConfigTest, CompletesFromTheDefaultsWhereThePackageIsSilent) {
  // A package whose only surviving member of its own is "root".
  const std::string only_root = "{" + kHead + R"(,"isTourist":true,)" +
                                kProject + R"(,"root":"r",)" + kTail + "}";
  // The inputs compared with only_root bring a member that is replaced or filled in completely, so
  // nothing of it may be left in the text. In the "projectConfig" case the inner "appid" changes
  // from "other" to "app123", the value of the top-level one, while "extra" passes through.
  ExpectAssembled({
      // The profile is always the default one.
      {R"({"root":"r","userInfo":{"nickName":"me"}})", only_root},
      {R"({"root":"r","userInfo":"me"})", only_root},
      // Flags of the package stay; null ones take the default.
      {R"({"root":"r","debug":true,"appname":"mine","babel":null,)"
       R"("isTourist":false,"appid":"app123"})",
       R"({"appid":"app123","appname":"mine",)" + kAppserviceDefault +
           R"(,"babel":true,"debug":true,"isTourist":false,)"
           R"("projectConfig":{)" +
           kNetworkDefault + "," + kSettingDefault +
           R"(,"appid":"app123"},"root":"r",)" + kTail + "}"},
      {R"({"root":"r","debug":null})", only_root},
      // "projectConfig": its own members stay, "Network" and "Setting" are
      // completed member by member, "appid" follows the top-level one.
      {R"({"root":"r","appid":"app123","projectConfig":{"appid":"other",)"
       R"("extra":[1],"Setting":{"MaxCodeSize":8},)"
       R"("Network":{"RequestDomain":["a.example"],"UploadDomain":null}}})",
       R"({"appid":"app123","appname":"debug",)" + kAppserviceDefault +
           R"(,"babel":true,"debug":false,"isTourist":true,)"
           R"("projectConfig":{"Network":{"DownloadDomain":[],)"
           R"("RequestDomain":["a.example"],"UploadDomain":[],)"
           R"("WsRequestDomain":[]},)"
           R"("Setting":{"MaxBackgroundLifespan":300,"MaxCodeSize":8,)"
           R"("MaxDownloadConcurrent":5,"MaxLocalstorageSize":10,)"
           R"("MaxRequestConcurrent":5,"MaxUploadConcurrent":1,)"
           R"("MaxWebviewDepth":5},"appid":"app123","extra":[1]},)"
           R"("root":"r",)" +
           kTail + "}"},
      {R"({"root":"r","projectConfig":null})", only_root},
      {R"({"root":"r","projectConfig":{}})", only_root},
      // "appserviceConfig" is the package's whole, or the default whole.
      {R"({"root":"r","appserviceConfig":{}})",
       R"({"appid":"touristappid","appname":"debug","appserviceConfig":{},)"
       R"("babel":true,"debug":false,"isTourist":true,)" +
           kProject + R"(,"root":"r",)" + kTail + "}"},
      {R"({"root":"r","appserviceConfig":"own"})",
       R"({"appid":"touristappid","appname":"debug","appserviceConfig":"own",)"
       R"("babel":true,"debug":false,"isTourist":true,)" +
           kProject + R"(,"root":"r",)" + kTail + "}"},
      {R"({"root":"r","appserviceConfig":null})", only_root},
  });
}

// After a parse error no step of the assembly runs: the partial objects have neither "root" nor
// defaults. A member whose value cannot be read is already in the object and stays null, as "x"
// and "bad" show, while a name without a colon never becomes a member, which leaves "{}". A root
// that is not an object gives null even if it is valid JSON, and so does a comment ahead of the
// root.
TEST(AssembleAppConfigTest, TextThatDoesNotParseLeavesNullOrThePartialObject) {
  ExpectAssembled({
      {R"(/* pages */ {"pages":["p"]})", "null"},
      {"// pages\n{\"pages\":[\"p\"]}", "null"},
      {"", "null"},
      {" \n\t", "null"},
      {"5", "null"},
      {R"("pages")", "null"},
      {"null", "null"},
      {"true", "null"},
      {R"({"pages":["p"],"x":})", R"({"pages":["p"],"x":null})"},
      {R"({"pages":["p"])", R"({"pages":["p"]})"},
      {R"({"pages":["p"],"window":{"a":1,})",
       R"({"pages":["p"],"window":{"a":1}})"},
      {"{\"pages\":[\"p\"],\"bad\":\"\\q\"}", R"({"bad":null,"pages":["p"]})"},
      {R"({"pages" "p"})", "{}"},
      // An array root parses but cannot be kept.
      {R"([{"pages":["p"]}])", "null"},
      {"[]", "null"},
  });
}

// Reading ends with the closing brace of the root, so what follows is not a parse error and the
// config is completed as usual. The second object is not merged either: "q" appears nowhere in the
// result.
TEST(AssembleAppConfigTest, TextAfterTheRootValueIsIgnored) {
  const std::string complete = "{" + kHead +
                               R"(,"isTourist":true,"pages":["p"],)" +
                               kProject + R"(,"root":"p",)" + kTail + "}";
  ExpectAssembled({
      {R"({"pages":["p"]} trailing text)", complete},
      {R"({"pages":["p"]},})", complete},
      {R"({"pages":["p"]}{"pages":["q"]})", complete},
  });
}

// Nothing is rolled back and no later step runs, so each expected text shows how far the assembly
// got. With "pages":"p" it stops before "root" is written, and no default is added. These cases
// therefore depend on the order of the steps, and moving one step changes their texts even if
// complete configs stay the same.
TEST(AssembleAppConfigTest, AMemberOfAnUnexpectedTypeEndsTheAssemblyThere) {
  // Some texts show the order inside a step. A tab bar entry has its page path shortened before
  // its icons are read, and "iconPath" is written before "selectedIconData" is looked at. A global
  // window is copied into "window" before its type matters. In the defaults, "userInfo" and
  // "window" are filled in before "projectConfig" and "appserviceConfig" after it, so a bad
  // "projectConfig" leaves the latter out. Inside it, "Network" comes before "Setting", and
  // "appid" after both.
  ExpectAssembled({
      // Step by step: entry page, tab bar, window, page windows, defaults.
      {R"({"pages":"p"})", R"({"pages":"p"})"},
      {R"({"pages":5})", R"({"pages":5})"},
      {R"({"pages":[{"path":"p"}]})", R"({"pages":[{"path":"p"}]})"},
      {R"({"pages":[["p"]]})", R"({"pages":[["p"]]})"},
      {R"({"entryPagePath":["a"]})", R"({"entryPagePath":["a"]})"},
      {R"({"entryPagePath":{"path":"a"}})",
       R"({"entryPagePath":{"path":"a"}})"},
      {R"({"root":{}})", R"({"root":{}})"},
      {R"({"root":"r","tabBar":"bar"})", R"({"root":"r","tabBar":"bar"})"},
      {R"({"root":"r","tabBar":3})", R"({"root":"r","tabBar":3})"},
      {R"({"root":"r","tabBar":[{"list":[]}]})",
       R"({"root":"r","tabBar":[{"list":[]}]})"},
      // The entries before the odd one are done.
      {R"({"root":"r","tabBar":{"list":[{"pagePath":"a.html"},"b.html",{"pagePath":"c.html"}]}})",
       R"({"root":"r","tabBar":{"list":[{"pagePath":"a"},"b.html",{"pagePath":"c.html"}]}})"},
      {R"({"root":"r","tabBar":{"list":[{"pagePath":["a.html"]}]}})",
       R"({"root":"r","tabBar":{"list":[{"pagePath":["a.html"]}]}})"},
      {R"({"root":"r","tabBar":{"list":[{"pagePath":"a.html","iconData":{"png":1}}]}})",
       R"({"root":"r","tabBar":{"list":[{"iconData":{"png":1},"pagePath":"a"}]}})"},
      {R"({"root":"r","tabBar":{"list":[{"iconData":"i","selectedIconData":[]}]}})",
       R"({"root":"r","tabBar":{"list":[{"iconData":"i",)"
       R"("iconPath":"data:image/png;base64,i","selectedIconData":[]}]}})"},
      {R"({"root":"r","global":"g"})", R"({"global":"g","root":"r"})"},
      {R"({"root":"r","global":["g"]})", R"({"global":["g"],"root":"r"})"},
      {R"({"root":"r","window":"w"})", R"({"root":"r","window":"w"})"},
      {R"({"root":"r","window":7})", R"({"root":"r","window":7})"},
      {R"({"root":"r","global":{"window":"w"}})",
       R"({"global":{"window":"w"},"root":"r","window":"w"})"},
      {R"({"root":"r","page":{"a":{},"b":"x","c":{}}})",
       R"({"page":{"a":{},"b":"x","c":{}},"root":"r","window":{"pages":{"a":{}}}})"},
      {R"({"root":"r","window":{"pages":"p"},"page":{"a":{}}})",
       R"({"page":{"a":{}},"root":"r","window":{"pages":"p"}})"},
      // In the defaults: what was completed before the odd member stays.
      {R"({"root":"r","projectConfig":"pc"})",
       R"({"appid":"touristappid","appname":"debug","babel":true,"debug":false,)"
       R"("isTourist":true,"projectConfig":"pc","root":"r",)" +
           kTail + "}"},
      {R"({"root":"r","projectConfig":{"Setting":"s"}})",
       R"({"appid":"touristappid","appname":"debug","babel":true,"debug":false,)"
       R"("isTourist":true,"projectConfig":{)" +
           kNetworkDefault + R"(,"Setting":"s"},"root":"r",)" + kTail + "}"},
  });
}

// Going past the limit discards the whole document, unlike a parse error, which keeps the members
// read so far: "pages" stands before the deep member in several cases and is still lost. The
// unclosed brackets show the difference best, since as a mere parse error they would leave a
// partial object.
TEST(AssembleAppConfigTest, RefusesNestingDeeperThanTheLimit) {
  // The root object is the first level.
  auto nested = [](int levels) {
    // For 3 levels this gives "[[[]]]".
    return Repeat("[", levels) + Repeat("]", levels);
  };
  // The root takes one level, so this many arrays inside it reach the limit exactly and are
  // accepted. One more pair of brackets is refused.
  const std::string deepest = nested(kMaxConfigNesting - 1);
  // Begins with a comma so that it can follow either the head directly or a "deep" member, which
  // sorts between "debug" and "isTourist".
  const std::string complete_tail = R"(,"isTourist":true,"pages":["p"],)" +
                                    kProject + R"(,"root":"p",)" + kTail + "}";
  // In the case with the escaped quote, the backslash keeps the string open, so the 100000
  // brackets after it are still text. If that quote were taken for the end of the string, they
  // would count as nesting and the config would be lost.
  ExpectAssembled({
      {R"({"deep":)" + deepest + R"(,"pages":["p"]})",
       "{" + kHead + R"(,"deep":)" + deepest + complete_tail},
      {R"({"deep":)" + nested(kMaxConfigNesting) + R"(,"pages":["p"]})",
       "null"},
      {R"({"pages":["p"],"deep":)" + Repeat(R"({"a":)", 5000) + "1" +
           Repeat("}", 5000) + "}",
       "null"},
      {R"({"pages":["p"],"deep":)" + nested(100000) + "}", "null"},
      {nested(100000), "null"},
      // Unclosed brackets nest as deep as closed ones.
      {R"({"pages":["p"],"deep":)" + Repeat("[", 100000), "null"},
      // Brackets in strings and comments, and after the root value, do not
      // nest.
      {R"({"deep":")" + Repeat("[{", 100000) + R"(","pages":["p"]})",
       "{" + kHead + R"(,"deep":")" + Repeat("[{", 100000) + "\"" +
           complete_tail},
      {R"({"deep":"\")" + Repeat("[", 100000) + R"(","pages":["p"]})",
       "{" + kHead + R"(,"deep":"\")" + Repeat("[", 100000) + "\"" +
           complete_tail},
      {R"({"pages":["p"] /* )" + Repeat("[", 100000) + " */}",
       "{" + kHead + complete_tail},
      {R"({"pages":["p"]})" + Repeat("[", 100000), "{" + kHead + complete_tail},
  });
}

#if !defined(_WIN32)
// The reader itself accepts 999 levels, which takes about half a megabyte of
// its stack; a host may call on a thread with less.
TEST(AssembleAppConfigTest, ADeepDocumentDoesNotExhaustASmallThreadStack) {
  // Carries the input to the thread and the text back through the single pointer that
  // pthread_create passes on. It lives on this function's stack, so the thread must be joined
  // before the function returns. The 998 nested objects and the root make 999 levels.
  struct Work {
    FileStore files;
    std::string result;
  } work{StoreWithConfig(R"({"pages":["p"],"deep":)" + Repeat(R"({"a":)", 998) +
                         "1" + Repeat("}", 998) + "}"),
         ""};
  // std::thread has no way to ask for a stack size, so the thread is made with pthread attributes.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // 256 KiB is about half of what the reader would need for this document. Overrunning it would
  // crash the whole test program and not just fail this test.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  // The function is a lambda without captures, because only such a lambda converts to the plain
  // function pointer that pthread_create takes.
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  auto* w = static_cast<Work*>(argument);
                  Json::Value config;
                  AssembleAppConfig(config, w->files);
                  w->result = CompactJson(config);
                  return nullptr;
                },
                &work),
            0);
  // The result may be read only after the join, which guarantees that the thread has finished
  // writing it.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  // "pages" comes first in the input, so null shows that the document was refused for its depth
  // and not read in part.
  EXPECT_EQ(work.result, "null");
}
#endif

// Every entry of both lists differs, so an entry that was dropped, doubled or moved changes the
// text.
TEST(AssembleAppConfigTest, HandlesVeryLargeArrays) {
  constexpr int kCount = 100000;
  std::string pages = "[";
  std::string list_in = "[";
  std::string list_out = "[";
  // Input and expected output grow side by side. For i = 7 the tab bar entry goes in with
  // "pages/7.html" and icon data "7", and must come out with "pages/7" and
  // "data:image/png;base64,7".
  for (int i = 0; i < kCount; ++i) {
    const std::string separator = i == 0 ? "" : ",";
    const std::string n = std::to_string(i);
    pages += separator + "\"pages/" + n + "\"";
    list_in += separator + R"({"pagePath":"pages/)" + n +
               R"(.html","iconData":")" + n + "\"}";
    list_out += separator + R"({"iconData":")" + n +
                R"(","iconPath":"data:image/png;base64,)" + n +
                R"(","pagePath":"pages/)" + n + "\"}";
  }
  pages += "]";
  list_in += "]";
  list_out += "]";

  // The page list must come back unchanged, and "root" must be its first entry, "pages/0".
  EXPECT_EQ(Assembled(R"({"pages":)" + pages + R"(,"tabBar":{"list":)" +
                      list_in + "}}"),
            "{" + kHead + R"(,"isTourist":true,"pages":)" + pages + "," +
                kProject + R"(,"root":"pages/0","tabBar":{"list":)" + list_out +
                "}," + kTail + "}");
}

// Through the registry: a loaded package carries its assembled config, and
// an odd config does not stop the load.
TEST(AssembleAppConfigTest, ALoadedPackageCarriesItsAssembledConfig) {
  // An expected "null" stands for a package that loads although it has no usable config.
  struct LoadCase {
    std::vector<testing::PackageEntry> entries;
    std::string expected;
  };
  const std::vector<LoadCase> cases = {
      {{{"/app-config.json", R"({"pages":["pages/index/index"]})"},
        {"/app-service.js", "App()"}},
       "{" + kHead + R"(,"isTourist":true,"pages":["pages/index/index"],)" +
           kProject + R"(,"root":"pages/index/index",)" + kTail + "}"},
      {{{"/app-config.json", R"({"root":"r","tabBar":"bar"})"}},
       R"({"root":"r","tabBar":"bar"})"},
      {{{"/app-config.json", R"([{"pages":["p"]}])"}}, "null"},
      {{{"/app-config.json", "/* c */ {}"}}, "null"},
      {{{"/app-service.js", "App()"}}, "null"},
  };
  for (const LoadCase& c : cases) {
    const std::string key = testing::UniqueKey("app-config");
    // The package has to be installed before FindOrLoad asks for the same key. Each round of the
    // loop requests a new key, because the registry is one instance shared by all the cases.
    testing::InstallPackage(key, testing::BuildPackage(c.entries));
    AppPackage* package = PackageRegistry::Instance().FindOrLoad(key.c_str());
    // Ends the test on null, since the lines below read through the pointer. The test does not
    // delete the package.
    ASSERT_NE(package, nullptr) << c.expected;
    // Holds for all the cases, including a config that stopped halfway and a package without a
    // config file.
    EXPECT_TRUE(package->ready()) << c.expected;
    EXPECT_EQ(CompactJson(package->config), c.expected);
  }
}

}  // namespace
}  // namespace qvapkg
