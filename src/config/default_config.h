// The built-in default configuration that completes every package's
// configuration: a guest app identity, the guest user profile, the default
// window style, the network lists and limits, and the service settings.
#ifndef QVAPKG_CONFIG_DEFAULT_CONFIG_H_
#define QVAPKG_CONFIG_DEFAULT_CONFIG_H_

#include <json/value.h>

#include <string_view>

namespace qvapkg {

// The two hosts named in the service settings.  Both are reserved example
// names; the resource URL is https and its path is "/tessle".
inline constexpr std::string_view kHttpHeaderReferer = "tessle-service.example";
inline constexpr std::string_view kCdnBaseUrl =
    "https://cdn.tessle.example/tessle";

// The defaults as JSON text fragments.  None is a document on its own: each
// is a run of members of the root object followed by a comma, joined between
// "{" and "}" by BuildDefaultConfig.  The blanks are part of the texts.
inline constexpr std::string_view kFlagsFragment =
    R"("debug":false,"appname":"debug","babel": true,"appid":"touristappid","isTourist":true,)";

inline constexpr std::string_view kWindowFragment =
    R"("window":{"backgroundTextStyle":"light","navigationBarBackgroundColor":"#fff","navigationBarTitleText":"Velmora","navigationBarTextStyle":"black"},)";

inline constexpr std::string_view kProjectConfigFragment =
    R"("projectConfig":{"Network":{"RequestDomain":[], "WsRequestDomain" : [], "UploadDomain" : [], "DownloadDomain" : []}, "Setting" : {"MaxLocalstorageSize":10, "MaxCodeSize" : 5, "MaxWebviewDepth" : 5, "MaxBackgroundLifespan" : 300, "MaxRequestConcurrent" : 5, "MaxUploadConcurrent" : 1, "MaxDownloadConcurrent" : 5}}, )";

// Holds kHttpHeaderReferer and kCdnBaseUrl; default_config.cpp checks that
// the texts agree.
inline constexpr std::string_view kAppserviceConfigFragment =
    R"("appserviceConfig":{"AppserviceMaxDataSize":1048576,"HTTPSetting":{"HTTPHeaderMode":"BlackList","HeaderBlackList":["User-Agent"],"HeaderWhiteList":[],"UploadMaxTimeoutMS":60000,"DownloadMaxTimeoutMS":60000,"WebsocketMaxTimeoutMS":60000,"RequestMaxTimeoutMS":60000,"HTTPHeaderReferer":"tessle-service.example"},"CDNBaseURL":"https://cdn.tessle.example/tessle","AppMaxRunningCount":5},)";

// Closes the root object as well as "userInfo": the joined text is the root
// object followed by ",}", which the reader leaves unread.
inline constexpr std::string_view kUserInfoFragment =
    R"("userInfo":{"headUrl":"/images/kd.png","city":"Haidian","gender":0,"nickName":"Tarnwick","province":"Beijing"}},)";

// Joins "{", the five fragments and "}" and parses the text into config,
// anew at every call.  Returns true when it parsed; otherwise config holds
// what the reader stored before the error.
bool BuildDefaultConfig(Json::Value& config);

}  // namespace qvapkg

#endif  // QVAPKG_CONFIG_DEFAULT_CONFIG_H_
