// Puts package files where the library looks for them: the package
// directory below an app-data folder, one file per key.
#ifndef QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_INSTALL_H_
#define QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_INSTALL_H_

#include <filesystem>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/app_data_folder.h"
#include "platform/new_file.h"
#include "package_io/package_writer.h"

namespace qvapkg::tool {

// The package folder of one serve command: it installs packages under keys
// it picks, never replacing a file that it did not write, and removes what
// it installed (and a private folder with everything in it) when it goes.
class PackageFolder {
 public:
  PackageFolder() = default;
  PackageFolder(const PackageFolder&) = delete;
  PackageFolder& operator=(const PackageFolder&) = delete;
  ~PackageFolder();

  // Chooses the folder (see ChooseAppDataFolder); must run before the
  // library is loaded.
  bool Open(const std::filesystem::path& data_dir, std::string& error);

  const std::filesystem::path& app_data_folder() const { return app_data_.folder; }
  // The package directory, as a path of this system.
  std::filesystem::path directory() const;

  // Installs a package of these bytes under the wanted key or, when a file
  // already has that name, under the first free one of "KEY-2", "KEY-3",
  // ...; key receives the key used.  The wanted key must be a host label
  // (see IsHostLabel).  A package file goes in as the bytes that were read
  // and checked (see ReadCheckedPackage), not as a second copy of the file.
  bool Install(std::span<const std::uint8_t> package, const std::string& wanted,
               std::string& key, std::string& error);
  // The same for a package to write from its contents.
  bool Install(const PackageContents& contents, const std::string& wanted,
               std::string& key, std::string& error);

  // Removes the package of key, if this folder installed it.
  void Uninstall(const std::string& key);

 private:
  bool Place(const std::string& wanted, std::string& key, std::string& error,
             const std::function<bool(OutputFile&, std::string&)>& write);

  AppDataFolder app_data_;
  std::vector<std::string> installed_;
};

// The key a package file is served under unless one is given: its file name
// without the extension ("hello" for "dist/hello.qvapkg").
std::string DefaultKey(const std::filesystem::path& package_file);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_INSTALL_H_
