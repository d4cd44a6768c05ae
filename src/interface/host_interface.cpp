#include "interface/host_interface.h"

#include <cstdlib>
#include <mutex>

#include "interface/package_registry.h"

namespace qvapkg {
namespace {

struct private_interface final : qvapkg_interface_ {
  private_interface() { version = QVAPKG_INTERFACE_VERSION; }

  std::int32_t GetVersion() override { return version; }

  bool OpenUrl(const char* key, const char* path, const char* query,
               std::uint8_t** data, std::int32_t* len, char** mime,
               std::int32_t* mime_len, std::int32_t* status) override {
    return qvapkg::OpenUrl(key, path, query, data, len, mime, mime_len,
                           status);
  }

  void FreeApkData(void* buffer) override { qvapkg::FreeApkData(buffer); }
};

// Packages, their files (the view pages' style cache writes to them) and the
// folder cache are shared and unsynchronised, so whole requests run one at a
// time.
std::mutex& RequestLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

qvapkg_interface_* GetTessleInterface() {
  static private_interface record;
  return &record;
}

bool OpenUrl(const char* key, const char* path, const char* query,
             std::uint8_t** data, std::int32_t* len, char** mime,
             std::int32_t* mime_len, std::int32_t* status) {
  if (key == nullptr || path == nullptr || data == nullptr || len == nullptr ||
      mime == nullptr || mime_len == nullptr || status == nullptr) {
    return false;
  }
  try {
    std::lock_guard<std::mutex> hold(RequestLock());
    return PackageRegistry::Instance().HandleRequest(key, path, query, data,
                                                     len, mime, mime_len,
                                                     status);
  } catch (...) {
    // Only the registry can throw here (memory running out around a load),
    // before any out-parameter is written.
    return false;
  }
}

void FreeApkData(void* buffer) { std::free(buffer); }

}  // namespace qvapkg
