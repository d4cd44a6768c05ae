// The app-data folder of the library this process loads, chosen and
// handed to the library the way each system lets a host do it.
#ifndef QVAPKG_TOOLS_PLATFORM_APP_DATA_FOLDER_H_
#define QVAPKG_TOOLS_PLATFORM_APP_DATA_FOLDER_H_

#include <filesystem>
#include <string>

namespace qvapkg::tool {

// The app-data folder that the library loaded by this process will use,
// and the package directory below it.  Chosen before the library is loaded
// (the library takes the folder from its environment once): see
// PackageFolder::Open in package_io/package_install.h.
struct AppDataFolder {
  std::filesystem::path folder;
  bool created = false;  // a private folder made for this process
};

// Chooses the folder and hands it to the library the way this system does
// (posix/app_data_folder.cpp, win32/app_data_folder.cpp).
// With data_dir empty: a private, new temporary folder where the system
// lets the library be told one (on POSIX, through XDG_DATA_HOME), and the
// user's own app-data folder where it does not (on Windows, where the
// library asks the shell).  Otherwise data_dir, where that is possible.
bool ChooseAppDataFolder(const std::filesystem::path& data_dir,
                         AppDataFolder& chosen, std::string& error);

// The package directory below the folder, as a path of this system
// (app_data_folder.cpp, the same on every system).
std::filesystem::path PackageDirectoryOf(const AppDataFolder& chosen);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_APP_DATA_FOLDER_H_
