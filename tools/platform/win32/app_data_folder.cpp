#include <windows.h>
#include <shlobj.h>

#include "platform/app_data_folder.h"
#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;

bool ChooseAppDataFolder(const fs::path& data_dir, AppDataFolder& chosen,
                         std::string& error) {
  if (!data_dir.empty()) {
    error = "--data-dir is not available on Windows, where the library asks "
            "the shell for the local app-data folder";
    return false;
  }
  // The same question the library asks, with the same buffer; the folder is
  // the user's own, so the package folder installs only under free keys and
  // removes only what it installed.
  char buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr,
                              SHGFP_TYPE_CURRENT, buffer)) ||
      buffer[0] == '\0') {
    error = "the shell does not tell the local app-data folder";
    return false;
  }
  // Narrow calls answer in UTF-8, the code page of the tool's manifest.
  chosen.folder = PathFromUtf8(buffer);
  chosen.created = false;
  return true;
}

}  // namespace qvapkg::tool
