// Configuration assembly from arbitrary "/app-config.json" text.  No
// exception is caught here: AssembleAppConfig must contain every JSON error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/app_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const qvapkg::FileStore files{
      {"/app-config.json", qvapkg::Bytes(data, data + size)}};
  Json::Value config;
  qvapkg::AssembleAppConfig(config, files);
  // The readers look members up by name: only null and objects allow it.
  if (!config.isNull() && !config.isObject()) std::abort();
  return 0;
}
