#include "platform/app_data_folder.h"

#include <algorithm>

#include "platform/path_bytes.h"
#include "rules/package_directory.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;

fs::path PackageDirectoryOf(const AppDataFolder& chosen) {
  // The library's directory is spelt with "\" between its components, which
  // only Windows reads as a separator.
  std::string directory = PackageDirectoryBelow(NativePathText(chosen.folder));
  std::replace(directory.begin(), directory.end(), '\\',
               static_cast<char>(fs::path::preferred_separator));
  return PathFromUtf8(directory);
}

}  // namespace qvapkg::tool
