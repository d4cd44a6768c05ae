#include "interface/package_registry.h"

#include "interface/package_path.h"
#include "platform/platform.h"

namespace qvapkg {

PackageRegistry& PackageRegistry::Instance() {
  static PackageRegistry registry;
  return registry;
}

bool PackageRegistry::HandleRequest(const char* key, const char* path,
                                    const char* query, std::uint8_t** data,
                                    std::int32_t* len, char** mime,
                                    std::int32_t* mime_len,
                                    std::int32_t* status) {
  AppPackage* package = FindOrLoad(key);
  if (package == nullptr || !package->ready()) return false;
  return package->ServeRequest(key, path, query, data, len, mime, mime_len,
                               status);
}

AppPackage* PackageRegistry::FindOrLoad(const char* key) {
  if (key == nullptr) return nullptr;
  std::string name(key);
  if (auto it = packages.find(name); it != packages.end()) {
    return it->second.get();
  }
  const std::string path = ResolvePackagePath(key);
  if (!platform::FileExists(path)) return nullptr;

  auto package = std::make_unique<AppPackage>();
  bool loaded = false;
  try {
    loaded = package->Load(name, path);
  } catch (...) {
    // Memory ran out mid-load.  Unlike an unreadable file this may pass, so
    // the key is not remembered and the next request tries again.
    return nullptr;
  }
  if (!loaded) {
    packages.emplace(std::move(name), nullptr);
    return nullptr;
  }
  AppPackage* ready = package.get();
  packages.emplace(std::move(name), std::move(package));
  return ready;
}

}  // namespace qvapkg
