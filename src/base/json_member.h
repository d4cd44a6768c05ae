#ifndef QVAPKG_BASE_JSON_MEMBER_H_
#define QVAPKG_BASE_JSON_MEMBER_H_

#include <json/value.h>

#include <string_view>

namespace qvapkg {

// The member of an object, or null when value is no object or lacks it.
// Unlike the value type's own lookups it never throws, whatever value is.
inline const Json::Value* MemberOf(const Json::Value& value,
                                   std::string_view name) {
  if (!value.isObject()) return nullptr;
  return value.find(name.data(), name.data() + name.size());
}

}  // namespace qvapkg

#endif  // QVAPKG_BASE_JSON_MEMBER_H_
