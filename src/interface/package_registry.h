// The process-wide memory of mini-apps: each key that a request has named,
// with the package loaded for it, or null when its file failed to load.
#ifndef QVAPKG_INTERFACE_PACKAGE_REGISTRY_H_
#define QVAPKG_INTERFACE_PACKAGE_REGISTRY_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "package/app_package.h"

namespace qvapkg {

struct PackageRegistry {
  // Entries are only ever added.  Not synchronised: callers hold the
  // process-wide request lock.
  std::map<std::string, std::unique_ptr<AppPackage>> packages;

  static PackageRegistry& Instance();

  // Finds or loads the key's package and lets it answer; false, with nothing
  // written, when there is no ready package for the key.
  bool HandleRequest(const char* key, const char* path, const char* query,
                     std::uint8_t** data, std::int32_t* len, char** mime,
                     std::int32_t* mime_len, std::int32_t* status);

  // The key's package, loading it on the first request.  A missing file
  // leaves no trace; a file that fails to load is remembered as null.
  AppPackage* FindOrLoad(const char* key);
};

}  // namespace qvapkg

#endif  // QVAPKG_INTERFACE_PACKAGE_REGISTRY_H_
