// The names a package's entries go by: the entries the library reads or
// builds itself, the "/app/" prefix of request paths, and which names are
// plain enough for the tool to write, list as sound and serve.
#ifndef QVAPKG_RULES_ENTRY_NAMES_H_
#define QVAPKG_RULES_ENTRY_NAMES_H_

#include <string>
#include <string_view>

namespace qvapkg {

// The app's configuration, read when the package loads.
inline constexpr std::string_view kAppConfigEntry = "/app-config.json";
// The app's service script, served only from the package.
inline constexpr std::string_view kServiceScriptEntry = "/app-service.js";
// The service script's source map, which the tool writes beside it and
// serve --watch reads to name the source places of what the frames report.
inline constexpr std::string_view kServiceScriptMapEntry = "/app-service.js.map";
// The page frame as an HTML page of bare script elements, or as the two
// scripts it is built from when the package lacks it.
inline constexpr std::string_view kPageFrameHtmlEntry = "/page-frame.html";
inline constexpr std::string_view kPageFrameScriptEntry = "/page-frame.js";
inline constexpr std::string_view kAppStyleScriptEntry = "/app-qvss.js";
// The one script the page frame becomes, which every view page carries.
inline constexpr std::string_view kPageFrameEntry = "/page-frame.qvjs";

// Request paths of the app's pages and files begin with it; the package
// stores the files without it.
inline constexpr std::string_view kAppPathPrefix = "/app/";

// When path begins with kAppPathPrefix and that is its last occurrence,
// replaces the prefix by "/" and returns true; otherwise leaves path as it
// is.  "/app/app/x.js" is left alone: a package folder may hold an "app"
// folder of its own.
bool StripAppPathPrefix(std::string& path);

// The reason a component between two "/" of an entry name cannot be part of
// a plain name (empty, "." or ".."), or null when it can.
const char* EntryComponentFault(std::string_view component);

// True for the names that pack and build write, that list takes for sound
// and that serve answers: "/" and one or more components joined by "/",
// none of them empty, "." or "..".  Otherwise false, with a reason for a
// person when reason is given.
bool IsPlainEntryName(std::string_view name, std::string* reason = nullptr);

}  // namespace qvapkg

#endif  // QVAPKG_RULES_ENTRY_NAMES_H_
