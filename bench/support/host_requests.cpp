#include "support/host_requests.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "interface/host_interface.h"

namespace qvapkg::bench {

void RequestOrAbort(const char* key, const char* path) {
  std::uint8_t* data = nullptr;
  std::int32_t len = 0;
  char* mime = nullptr;
  std::int32_t mime_len = 0;
  std::int32_t status = 0;
  if (!OpenUrl(key, path, nullptr, &data, &len, &mime, &mime_len, &status)) {
    std::abort();
  }
  benchmark::DoNotOptimize(data);
  FreeApkData(data);
  FreeApkData(mime);
}

}  // namespace qvapkg::bench
