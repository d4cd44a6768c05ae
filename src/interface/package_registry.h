// The process-wide memory of mini-apps: each key that a request has named,
// with the package loaded for it, or null when its file failed to load.
#ifndef QVAPKG_INTERFACE_PACKAGE_REGISTRY_H_
#define QVAPKG_INTERFACE_PACKAGE_REGISTRY_H_

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

#include "base/read_mostly_lock.h"
#include "package/app_package.h"

namespace qvapkg {

struct PackageRegistry {
  // Entries are only ever added and a stored package never moves, so a
  // pointer found under `packages_lock` stays good after it is released.
  std::map<std::string, std::unique_ptr<AppPackage>, std::less<>> packages;

  // Every request reads `packages` under a shared hold; recording a load's
  // outcome takes it alone, for a moment.
  ReadMostlyLock packages_lock;

  // Keys whose first load is running on some thread, guarded by
  // `loads_lock`: a request for such a key waits on `load_finished` instead
  // of reading the file a second time.  No lock is held while a file is
  // read, so requests for every other key go on.
  std::mutex loads_lock;
  std::set<std::string> loading;
  std::condition_variable load_finished;

  static PackageRegistry& Instance();

  // Finds or loads the key's package and lets it answer; false, with nothing
  // written, when there is no ready package for the key.
  bool HandleRequest(const char* key, const char* path, const char* query,
                     std::uint8_t** data, std::int32_t* len, char** mime,
                     std::int32_t* mime_len, std::int32_t* status);

  // The key's package, loading it on the first request.  A missing file
  // leaves no trace; a file that fails to load is remembered as null.
  // Requests for other keys go on while a load runs.
  AppPackage* FindOrLoad(const char* key);
};

}  // namespace qvapkg

#endif  // QVAPKG_INTERFACE_PACKAGE_REGISTRY_H_
