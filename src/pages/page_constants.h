// Values that every generated page shares.
#ifndef QVAPKG_PAGES_PAGE_CONSTANTS_H_
#define QVAPKG_PAGES_PAGE_CONSTANTS_H_

#include <string_view>

namespace qvapkg {

// Appended as the query "v" to the built-in scripts and stylesheets, so a
// new runtime is not served from a stale browser cache.
inline constexpr std::string_view kRuntimeVersion = "1.0.0.0";

}  // namespace qvapkg

#endif  // QVAPKG_PAGES_PAGE_CONSTANTS_H_
