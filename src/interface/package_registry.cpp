#include "interface/package_registry.h"

#include "interface/package_path.h"
#include "platform/platform.h"

namespace qvapkg {
namespace {

// Takes a key off the registry's list of running loads and wakes whoever
// waits for it, however the load ended (an exception included).
class LoadInProgress {
 public:
  LoadInProgress(PackageRegistry& registry, const std::string& key)
      : registry_(registry), key_(key) {}
  LoadInProgress(const LoadInProgress&) = delete;
  LoadInProgress& operator=(const LoadInProgress&) = delete;
  ~LoadInProgress() {
    std::lock_guard<std::mutex> hold(registry_.loads_lock);
    registry_.loading.erase(key_);
    registry_.load_finished.notify_all();
  }

 private:
  PackageRegistry& registry_;
  const std::string& key_;
};

}  // namespace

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
  const std::string_view name(key);
  auto find = [&](AppPackage*& found) {
    std::shared_lock<ReadMostlyLock> reading(packages_lock);
    const auto it = packages.find(name);
    if (it == packages.end()) return false;
    found = it->second.get();
    return true;
  };
  AppPackage* found = nullptr;
  if (find(found)) return found;

  const std::string owned_name(name);
  std::unique_lock<std::mutex> hold(loads_lock);
  for (;;) {
    if (find(found)) return found;
    if (!loading.contains(owned_name)) break;
    load_finished.wait(hold);
  }
  loading.insert(owned_name);
  hold.unlock();
  LoadInProgress in_progress(*this, owned_name);

  // The file is found and read with no lock held, so that requests for
  // every other key go on meanwhile.
  const std::string path = ResolvePackagePath(key);
  if (!platform::FileExists(path)) return nullptr;
  auto package = std::make_unique<AppPackage>();
  bool loaded = false;
  try {
    loaded = package->Load(owned_name, path);
  } catch (...) {
    // Memory ran out mid-load.  Unlike an unreadable file this may pass, so
    // the key is not remembered and the next request tries again.
    return nullptr;
  }
  if (!loaded) package.reset();

  AppPackage* ready = package.get();
  std::unique_lock<ReadMostlyLock> recording(packages_lock);
  packages.emplace(owned_name, std::move(package));
  return ready;
}

}  // namespace qvapkg
