/*
 * Builds the default config and compares it with one fixed text, then checks what that text cannot
 * show: number types, agreement with the named constants, and independence of one call's result
 * from another's. Each test starts from an empty value and stops if BuildDefaultConfig reports
 * failure, because the later checks would mean nothing on a value that was not filled.
 */
#include "config/default_config.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <string>

namespace qvapkg {
namespace {

// The writer prints members sorted by name, so the expected text has to list them in that order.
std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["commentStyle"] = "None";
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Every member and type of the defaults, members in the order the value
// keeps them.
constexpr char kExpectedDefaults[] =
    R"({"appid":"touristappid","appname":"debug",)"
    R"("appserviceConfig":{"AppMaxRunningCount":5,"AppserviceMaxDataSize":1048576,)"
    R"("CDNBaseURL":"https://cdn.tessle.example/tessle",)"
    R"("HTTPSetting":{"DownloadMaxTimeoutMS":60000,"HTTPHeaderMode":"BlackList",)"
    R"("HTTPHeaderReferer":"tessle-service.example",)"
    R"("HeaderBlackList":["User-Agent"],"HeaderWhiteList":[],)"
    R"("RequestMaxTimeoutMS":60000,"UploadMaxTimeoutMS":60000,)"
    R"("WebsocketMaxTimeoutMS":60000}},)"
    R"("babel":true,"debug":false,"isTourist":true,)"
    R"("projectConfig":{"Network":{"DownloadDomain":[],"RequestDomain":[],)"
    R"("UploadDomain":[],"WsRequestDomain":[]},)"
    R"("Setting":{"MaxBackgroundLifespan":300,"MaxCodeSize":5,)"
    R"("MaxDownloadConcurrent":5,"MaxLocalstorageSize":10,)"
    R"("MaxRequestConcurrent":5,"MaxUploadConcurrent":1,"MaxWebviewDepth":5}},)"
    R"("userInfo":{"city":"Haidian","gender":0,"headUrl":"/images/kd.png",)"
    R"("nickName":"Tarnwick","province":"Beijing"},)"
    R"("window":{"backgroundTextStyle":"light",)"
    R"("navigationBarBackgroundColor":"#fff","navigationBarTextStyle":"black",)"
    R"("navigationBarTitleText":"Velmora"}})";

TEST(BuildDefaultConfigTest, BuildsEveryMemberWithItsType) {
  Json::Value defaults;
  ASSERT_TRUE(BuildDefaultConfig(defaults));
  EXPECT_EQ(CompactJson(defaults), kExpectedDefaults);

  // The text form alone would not tell an integer from a real.
  EXPECT_TRUE(defaults["userInfo"]["gender"].isInt());
  EXPECT_TRUE(defaults["projectConfig"]["Setting"]["MaxCodeSize"].isInt());
  // Reading a missing member with [] on a non-const value would add it as null. Counting after
  // those reads also shows that both top-level names were there already.
  EXPECT_EQ(defaults.getMemberNames().size(), 9u);
}

TEST(BuildDefaultConfigTest, NamesTheHostsOfItsConstants) {
  Json::Value defaults;
  ASSERT_TRUE(BuildDefaultConfig(defaults));
  const Json::Value& service = defaults["appserviceConfig"];
  // Ties the values in the config to the constants, so that changing only one of them fails.
  EXPECT_EQ(service["HTTPSetting"]["HTTPHeaderReferer"].asString(),
            kHttpHeaderReferer);
  EXPECT_EQ(service["CDNBaseURL"].asString(), kCdnBaseUrl);
  EXPECT_TRUE(kCdnBaseUrl.starts_with("https://"));
  EXPECT_TRUE(kCdnBaseUrl.ends_with(".example/tessle"));
}

TEST(BuildDefaultConfigTest, EveryCallParsesAFreshValue) {
  Json::Value first;
  ASSERT_TRUE(BuildDefaultConfig(first));
  // The three edits change a nested string, grow a nested list and remove a whole member. If calls
  // shared any of these parts, the second value would differ from the expected text.
  first["window"]["navigationBarTitleText"] = "changed";
  first["projectConfig"]["Network"]["RequestDomain"].append("a.example");
  first.removeMember("userInfo");

  Json::Value second;
  ASSERT_TRUE(BuildDefaultConfig(second));
  EXPECT_EQ(CompactJson(second), kExpectedDefaults);
}

}  // namespace
}  // namespace qvapkg
