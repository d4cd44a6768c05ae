// What the tool takes for an app key: the name a package is installed
// under in the app-data folder and, under serve, the first label of the
// app's own host name KEY.localhost.  Install and serve both hold keys to
// these rules, so that every installed app can be served under its key.
#ifndef QVAPKG_TOOLS_UTIL_APP_KEY_H_
#define QVAPKG_TOOLS_UTIL_APP_KEY_H_

#include <string>
#include <string_view>

namespace qvapkg::tool {

// A key usable as the first label of KEY.localhost: letters, digits, "_" and
// "-", at most 63 bytes, not starting or ending with "-".
bool IsHostLabel(const std::string& key);

// Whether two keys name the same package: host names, and so keys, compare
// without regard to case.
bool SameKey(std::string_view a, std::string_view b);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_UTIL_APP_KEY_H_
