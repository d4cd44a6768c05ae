#include "new_file.h"

#include <random>
#include <system_error>

#include "package_writer.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;

fs::path UnusedSiblingName(const fs::path& path, std::string_view tag) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::error_code ec;
  for (;;) {
    fs::path candidate = path;
    candidate += "." + std::string(tag) + "-" + std::to_string(random() % 1000000000);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

bool ReplaceWithNewFile(const fs::path& path, std::string_view bytes, std::string& error) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path partial = UnusedSiblingName(path, "partial");
    const NewFileResult created = CreateNewFile(partial, bytes, FileAccess::kShared, error);
    if (created == NewFileResult::kExists) continue;  // lost a race for the name
    if (created == NewFileResult::kFailed) return false;
    std::error_code ec;
    fs::rename(partial, path, ec);
    if (ec) {
      fs::remove(partial, ec);
      error = "\"" + PathBytes(path) + "\": cannot put the new file in place: " +
              ec.message();
      return false;
    }
    return true;
  }
  error = "\"" + PathBytes(path) + "\": cannot find a free temporary name beside it";
  return false;
}

}  // namespace qvapkg::tool
