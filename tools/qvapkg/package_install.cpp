/*
 * Puts package files into the library's package directory and removes them, one file named after
 * each key. Both ways of installing go through PrepareInstall, which checks the key and makes the
 * directory; one then copies a finished package, the other writes one from entries.
 * UseAppDataFolder has to come before the rest, since it changes the environment the directory is
 * found from.
 */
#include "package_install.h"

#include <cstdlib>
#include <system_error>

#include "host_names.h"
#include "interface/package_path.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;

namespace {

// The package directory, created when missing, where key names one file.
bool PrepareInstall(const std::string& key, fs::path& directory, std::string& error) {
  // Checked before anything is created, so a bad key leaves no new folder behind. A key such as
  // "../x" would name a file outside the directory.
  if (!IsHostLabel(key)) {
    error = "\"" + key + "\" cannot be a key: use letters, digits, \"_\" and "
            "\"-\" (at most 63), or give one with --key";
    return false;
  }
  directory = PackageDirectory();
  // With an empty directory, directory / key would name a file in the working directory.
  if (directory.empty()) {
    error = "the app-data folder is unknown (neither XDG_DATA_HOME nor HOME "
            "is set); give one with --data-dir";
    return false;
  }
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) {
    error = "\"" + PathBytes(directory) + "\": cannot create the package "
            "directory: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace


bool UseAppDataFolder(const fs::path& folder, std::string& error) {
#if defined(_WIN32)
  (void)folder;
  error = "--data-dir is not available on Windows, where the library asks "
          "the shell for the local app-data folder";
  return false;
#else
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Made absolute so that a later change of the working directory does not move the data folder.
  const fs::path absolute = fs::absolute(folder, ec);
  if (ec) {
    error = "\"" + PathBytes(folder) + "\": " + ec.message();
    return false;
  }
  // The library's POSIX layer reads XDG_DATA_HOME, then $HOME/.local/share.
  setenv("XDG_DATA_HOME", absolute.c_str(), 1);
  return true;
#endif
}

fs::path PackageDirectory() { return fs::path(NativePackageDirectory()); }

// The result is not checked here: "my.app.qvapkg" gives "my.app", whose dot PrepareInstall
// refuses, so such a file needs a key given for it.
std::string DefaultKey(const fs::path& package_file) {
  return PathBytes(package_file.stem());
}

bool InstallPackageEntries(const PackageEntries& entries, const std::string& key,
                           std::string& error) {
  fs::path directory;
  return PrepareInstall(key, directory, error) &&
         WritePackageFile(directory / key, entries, error);
}

void UninstallPackage(const std::string& key) {
  const fs::path directory = PackageDirectory();
  // The same key rule as for installing keeps the remove below to a file directly in the
  // directory. A bad key, an unknown folder and a failed remove all pass in silence.
  if (directory.empty() || !IsHostLabel(key)) return;
  std::error_code ignored;
  fs::remove(directory / key, ignored);
}

bool InstallPackage(const fs::path& package_file, const std::string& key,
                    std::string& error) {
  fs::path directory;
  if (!PrepareInstall(key, directory, error)) return false;
  std::error_code ec;
  fs::copy_file(package_file, directory / key,
                fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error = "\"" + PathBytes(package_file) + "\": cannot install it into \"" +
            PathBytes(directory) + "\": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace qvapkg::tool
