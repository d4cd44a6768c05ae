#include "config/default_config.h"

#include <json/reader.h>

#include <string>

namespace qvapkg {
namespace {

constexpr bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

static_assert(Contains(kAppserviceConfigFragment, kHttpHeaderReferer) &&
                  Contains(kAppserviceConfigFragment, kCdnBaseUrl),
              "the service settings fragment must hold both named hosts");

}  // namespace

bool BuildDefaultConfig(Json::Value& config) {
  std::string text = "{";
  for (const std::string_view fragment :
       {kFlagsFragment, kWindowFragment, kProjectConfigFragment,
        kAppserviceConfigFragment, kUserInfoFragment}) {
    text += fragment;
  }
  text += "}";

  // The strict Reader parses one value and leaves the ",}" after it unread.
  // Some jsoncpp releases mark it deprecated.
#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4996)
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  Json::Reader reader(Json::Features::strictMode());
  const bool parsed = reader.parse(text, config);
#if defined(_MSC_VER)
#pragma warning(pop)
#else
#pragma GCC diagnostic pop
#endif
  return parsed;
}

}  // namespace qvapkg
