// Where package files live: the package directory below the user's local
// app-data folder, and the resolution of a key to its file inside it.
#ifndef QVAPKG_INTERFACE_PACKAGE_PATH_H_
#define QVAPKG_INTERFACE_PACKAGE_PATH_H_

#include <string>

#include "rules/package_directory.h"

namespace qvapkg {

// The package directory: the local app-data folder followed by
// kPackageDirectorySuffix (see PackageDirectoryBelow), in the library's
// "\"-separated form, or "" while the folder is unknown.
std::string PackageDirectory();

// The package directory as this system's file functions take it ("/"
// separators on POSIX), or "" while the folder is unknown.  Whatever writes
// package files for the library of this process to find starts from here;
// a host that loads the library at run time uses PackageDirectoryBelow.
std::string NativePackageDirectory();

// The canonical path of the key's package file, or "" when the key is null,
// the folder is unknown, the path is too long, or it leads outside the
// package directory.
std::string ResolvePackagePath(const char* key);

// A copy of the process-wide folder cache, filled on first success; while
// the system cannot tell the folder it stays empty and is asked again.
std::string GetLocalAppDataFolder();

}  // namespace qvapkg

#endif  // QVAPKG_INTERFACE_PACKAGE_PATH_H_
