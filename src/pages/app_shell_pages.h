// The app shell page ("/"), the service page ("/appservice") and the
// service script ("/app-service.js") of a package, and the values of its
// configuration that the two pages carry.
#ifndef QVAPKG_PAGES_APP_SHELL_PAGES_H_
#define QVAPKG_PAGES_APP_SHELL_PAGES_H_

#include <json/value.h>

#include <string>

#include "content/file_store.h"

namespace qvapkg {

// Fill "/template/index.html" (the package's own file, else the built-in
// one) and replace out's content with the page.  Always true; without a
// template out ends up empty.
bool BuildIndexPage(std::string& out, const FileStore& files,
                    const Json::Value& config);

// The same with "/template/service.html".
bool BuildServicePage(std::string& out, const FileStore& files,
                      const Json::Value& config);

// The package's own "/app-service.js", unchanged; never a built-in file.
// Null when the package has none; good until the store is next written.
const Bytes* FindServiceScript(const FileStore& files);

// Fill config, root, ip, topBar, firstView and firstViewPath once each,
// then every version tag.
void FillIndexTemplate(std::string& text, const Json::Value& config);

// Fill config once, then every version tag.
void FillServiceTemplate(std::string& text, const Json::Value& config);

// Compact JSON: no line breaks or indentation, members sorted by key,
// everything beyond ASCII as lower-case "\u" escapes; "null" for null.
std::string ConfigToJsonText(const Json::Value& config);

// The configuration's "root" when it is a string, else "".
std::string AppRootOf(const Json::Value& config);

// The page whose view frame the shell page starts loading itself, before
// its scripts run: the root when it is one of "pages" and a plain path
// (letters, digits, "_", "-", "." and "/" between names, no "." or ".."
// name), which lands in an attribute as it is; else "".
std::string FirstViewOf(const Json::Value& config);

// True only when "tabBar" is an object whose "position" is the string "top".
bool IsTabBarAtTop(const Json::Value& config);

}  // namespace qvapkg

#endif  // QVAPKG_PAGES_APP_SHELL_PAGES_H_
