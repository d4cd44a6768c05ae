#include "compiler/private_folder.h"

#include <cstdio>
#include <random>
#include <system_error>

#include "platform/path_bytes.h"

namespace qvapkg::compiler {

namespace fs = std::filesystem;

bool PrivateFolder::Create(const std::string& prefix, std::string& error) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) {
    error = "no temporary folder to work in: " + ec.message();
    return false;
  }
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[24];
    std::snprintf(name, sizeof name, "%08x%08x", random(), random());
    const fs::path candidate = base / (prefix + name);
    if (fs::create_directory(candidate, ec) && !ec) {
      path_ = candidate;
      // What is written here is this user's alone, and nobody else can add
      // a file to it (a module for the bundler, say).
      fs::permissions(candidate, fs::perms::owner_all, ec);
      if (ec) {
        error = tool::NativePathText(candidate) + ": cannot make the folder private: " + ec.message();
        return false;
      }
      return true;
    }
  }
  error = tool::NativePathText(base) + ": cannot create a folder to work in";
  return false;
}

PrivateFolder::~PrivateFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

}  // namespace qvapkg::compiler
