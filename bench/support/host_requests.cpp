/*
 * Makes one request through OpenUrl and frees both returned buffers whatever the result, so that a
 * benchmark loop calling it does not pile up memory.
 */
#include "support/host_requests.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "interface/host_interface.h"

namespace qvapkg::bench {

bool Request(const char* key, const char* path) {
  std::uint8_t* data = nullptr;
  std::int32_t len = 0;
  char* mime = nullptr;
  std::int32_t mime_len = 0;
  std::int32_t status = 0;
  const bool ok =
      OpenUrl(key, path, nullptr, &data, &len, &mime, &mime_len, &status);
  // Makes the compiler treat the body pointer as used.
  benchmark::DoNotOptimize(data);
  FreeApkData(data);
  FreeApkData(mime);
  return ok;
}

void RequestOrAbort(const char* key, const char* path) {
  if (!Request(key, path)) std::abort();
}

}  // namespace qvapkg::bench
