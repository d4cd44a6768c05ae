#include "interface/package_path.h"

#include <mutex>

#include "platform/platform.h"

namespace qvapkg {

std::string GetLocalAppDataFolder() {
  // First loads of different keys may resolve their paths at once.
  static std::mutex lock;
  static std::string cache;
  std::lock_guard<std::mutex> hold(lock);
  if (cache.empty()) cache = platform::LocalAppDataFolder();
  return cache;
}

std::string PackageDirectory() {
  std::string directory = GetLocalAppDataFolder();
  // Windows makes a root-relative package directory drive-absolute, so no
  // canonical path can begin with it; say so outright for every platform.
  if (directory.empty()) return {};
  return PackageDirectoryBelow(directory);
}

std::string NativePackageDirectory() {
  return platform::NativePath(PackageDirectory());
}

std::string ResolvePackagePath(const char* key) {
  if (key == nullptr) return {};
  const std::string directory = PackageDirectory();
  if (directory.empty()) return {};
  std::string canonical = platform::CanonicalPath(directory + key);
  if (canonical.compare(0, directory.size(), directory) != 0) return {};
  return canonical;
}

}  // namespace qvapkg
