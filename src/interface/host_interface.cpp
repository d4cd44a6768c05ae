/*
 * Offers one set of request and release functions in two forms, as plain functions and as the
 * virtual methods of a single shared record that forward to them. A request passes a null check
 * and then goes to the process-wide registry.
 */
#include "interface/host_interface.h"

#include <cstdlib>

#include "interface/package_registry.h"

namespace qvapkg {
namespace {

struct private_interface final : qvapkg_interface_ {
  private_interface() { version = QVAPKG_INTERFACE_VERSION; }

  std::int32_t GetVersion() override { return version; }

  bool OpenUrl(const char* key, const char* path, const char* query,
               std::uint8_t** data, std::int32_t* len, char** mime,
               std::int32_t* mime_len, std::int32_t* status) override {
    // The qualifier matters: a bare OpenUrl would name this method and recurse without end.
    return qvapkg::OpenUrl(key, path, query, data, len, mime, mime_len,
                           status);
  }

  void FreeApkData(void* buffer) override { qvapkg::FreeApkData(buffer); }
};

}  // namespace

qvapkg_interface_* GetTessleInterface() {
  // Built on the first call, even when threads race for it; callers share it and must not delete
  // it.
  static private_interface record;
  return &record;
}

bool OpenUrl(const char* key, const char* path, const char* query,
             std::uint8_t** data, std::int32_t* len, char** mime,
             std::int32_t* mime_len, std::int32_t* status) {
  // A null query passes, as it is not tested here.
  if (key == nullptr || path == nullptr || data == nullptr || len == nullptr ||
      mime == nullptr || mime_len == nullptr || status == nullptr) {
    return false;
  }
  try {
    return PackageRegistry::Instance().HandleRequest(key, path, query, data,
                                                     len, mime, mime_len,
                                                     status);
  } catch (...) {
    // Only the registry can throw here (memory running out around a load),
    // before any out-parameter is written.
    return false;
  }
}

// Pairs with the std::malloc that makes the response buffers.
void FreeApkData(void* buffer) { std::free(buffer); }

}  // namespace qvapkg
