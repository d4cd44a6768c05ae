/*
 * Joins the fragments into one JSON text and parses it at run time, while a compile-time check
 * stops the build if a named host and the fragment spelling it out drift apart.
 */
#include "config/default_config.h"

#include <string>

#include "config/strict_json_reader.h"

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
  // kUserInfoFragment must stay last: its extra "}" closes the root, so a fragment after it would
  // go unread.
  for (const std::string_view fragment :
       {kFlagsFragment, kWindowFragment, kProjectConfigFragment,
        kAppserviceConfigFragment, kUserInfoFragment}) {
    text += fragment;
  }
  text += "}";

  // The strict reader parses one value and leaves the ",}" after it unread.
  return ParseStrictJson(text, config);
}

}  // namespace qvapkg
