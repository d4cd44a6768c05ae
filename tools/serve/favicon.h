// The icon serve answers for the favicon link of every generated page, so
// that a served app needs nothing from the network.
#ifndef QVAPKG_TOOLS_SERVE_FAVICON_H_
#define QVAPKG_TOOLS_SERVE_FAVICON_H_

#include <string_view>

namespace qvapkg::tool {

// The library built with this tool links this path (its favicon setting).
inline constexpr std::string_view kFaviconPath = "/.qvapkg/favicon.svg";
inline constexpr std::string_view kFaviconMimeType = "image/svg+xml";

// The icon's bytes.
std::string_view FaviconImage();

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_FAVICON_H_
