// Configuration assembly from arbitrary "/app-config.json" text, then the
// JSON text that the app shell and service pages carry.  No exception is
// caught here: both must contain every JSON error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/app_config.h"
#include "pages/app_shell_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const qvapkg::FileStore files{
      {"/app-config.json", qvapkg::Bytes(data, data + size)}};
  Json::Value config;
  qvapkg::AssembleAppConfig(config, files);
  // The readers look members up by name: only null and objects allow it.
  if (!config.isNull() && !config.isObject()) std::abort();
  const std::string text = qvapkg::ConfigToJsonText(config);
  if (text.empty() || (config.isNull() && text != "null")) std::abort();
  qvapkg::AppRootOf(config);
  qvapkg::IsTabBarAtTop(config);
  return 0;
}
