// Opens a URL in the user's default browser, for serve --open.
#ifndef QVAPKG_TOOLS_PLATFORM_BROWSER_OPENER_H_
#define QVAPKG_TOOLS_PLATFORM_BROWSER_OPENER_H_

#include <string>
#include <vector>

namespace qvapkg::tool {

// The program and arguments that open url on this platform.
std::vector<std::string> BrowserCommand(const std::string& url);

// Starts the browser without waiting for it; false, with a reason, when it
// cannot be started.
bool OpenInBrowser(const std::string& url, std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_BROWSER_OPENER_H_
