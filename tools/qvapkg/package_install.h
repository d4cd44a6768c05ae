// Puts package files where the library looks for them: the package
// directory below the user's app-data folder, one file per key.
#ifndef QVAPKG_TOOLS_PACKAGE_INSTALL_H_
#define QVAPKG_TOOLS_PACKAGE_INSTALL_H_

#include <filesystem>
#include <string>

#include "package_writer.h"

namespace qvapkg::tool {

// Points the library's app-data folder at folder, for this process and the
// libraries it loads later.  Must run before anything asks for the folder:
// the library keeps the first answer.  False, with a reason, where the
// system offers no way to do this.
bool UseAppDataFolder(const std::filesystem::path& folder, std::string& error);

// The package directory, or an empty path when the app-data folder is
// unknown.
std::filesystem::path PackageDirectory();

// The key a package file is served under unless one is given: its file name
// without the extension ("hello" for "dist/hello.qvapkg").
std::string DefaultKey(const std::filesystem::path& package_file);

// Copies the file into the package directory under key, replacing what was
// there.  The key must be a host label (see IsHostLabel), so that it names
// one file directly in the directory.
bool InstallPackage(const std::filesystem::path& package_file,
                    const std::string& key, std::string& error);

// Writes a package of the entries into the package directory under key, the
// same way; a failure leaves no partial file there.
bool InstallPackageEntries(const PackageContents& entries, const std::string& key,
                           std::string& error);

// Removes the package file of key from the package directory, if any.
void UninstallPackage(const std::string& key);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_INSTALL_H_
