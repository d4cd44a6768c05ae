// The package directory: where the package file of every key lives, below
// the user's local app-data folder.  Header-only, so that a host or a tool
// that puts packages where the library looks shares this rule without
// linking the library.
#ifndef QVAPKG_RULES_PACKAGE_DIRECTORY_H_
#define QVAPKG_RULES_PACKAGE_DIRECTORY_H_

#include <string>
#include <string_view>

namespace qvapkg {

// Appended to the local app-data folder; begins and ends with "\".
inline constexpr std::string_view kPackageDirectorySuffix =
    "\\Varnock\\Tarnwick\\User Data\\Default\\tessle\\";

// The package directory below the app-data folder, in the library's path
// convention ("\" separates components, a "\" ends it); "" while the
// folder is unknown (""), since no path can then lie inside it.  The
// package file of key K is this directory followed by K.
inline std::string PackageDirectoryBelow(std::string_view app_data_folder) {
  if (app_data_folder.empty()) return {};
  std::string directory(app_data_folder);
  directory += kPackageDirectorySuffix;
  return directory;
}

}  // namespace qvapkg

#endif  // QVAPKG_RULES_PACKAGE_DIRECTORY_H_
