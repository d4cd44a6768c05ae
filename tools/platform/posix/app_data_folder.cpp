#include <stdlib.h>

#include <system_error>

#include "platform/app_data_folder.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;

bool ChooseAppDataFolder(const fs::path& data_dir, AppDataFolder& chosen,
                         std::string& error) {
  std::error_code ec;
  AppDataFolder result;
  if (data_dir.empty()) {
    std::string pattern = (fs::temp_directory_path(ec) / "qvapkg-serve-XXXXXX").string();
    if (ec || mkdtemp(pattern.data()) == nullptr) {
      error = "cannot create a private package folder in the temporary folder";
      return false;
    }
    result.folder = pattern;
    result.created = true;
  } else {
    // The library reads "\" as a separator, as Windows paths have it, and
    // resolves "." and ".." without asking the file system: the folder is
    // given to it, and used here, in the form it will use.
    if (data_dir.string().find('\\') != std::string::npos) {
      error = "\"" + data_dir.string() + "\": --data-dir cannot hold a "
              "backslash, which the library reads as a separator, so that the "
              "packages would go to another folder; rename the folder or "
              "choose another";
      return false;
    }
    result.folder = fs::absolute(data_dir, ec).lexically_normal();
    if (!ec && result.folder.has_relative_path() && !result.folder.has_filename()) {
      result.folder = result.folder.parent_path();
    }
    if (!ec) fs::create_directories(result.folder, ec);
    if (ec) {
      error = "\"" + data_dir.string() + "\": " + ec.message();
      return false;
    }
  }
  // The library asks for the folder once, when it first resolves a key, and
  // takes it from the environment it finds.  This process loads it later.
  if (setenv("XDG_DATA_HOME", result.folder.c_str(), 1) != 0) {
    error = "cannot set XDG_DATA_HOME for the library";
    if (result.created) fs::remove_all(result.folder, ec);
    return false;
  }
  chosen = std::move(result);
  return true;
}

}  // namespace qvapkg::tool
