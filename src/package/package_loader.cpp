// AppPackage::Load: reads a package file whole and prepares it for serving.
#include "package/app_package.h"
#include "config/app_config.h"
#include "package/package_parser.h"
#include "pages/page_frame.h"
#include "platform/platform.h"

namespace qvapkg {

AppPackage::~AppPackage() {
  closed = true;
  loaded = false;
  valid = false;
  files.clear();
  config = Json::Value();
  path.clear();
  key.clear();
}

bool AppPackage::Load(const std::string& package_key,
                      const std::string& package_path) {
  loaded = false;
  valid = false;
  closed = false;
  loading = true;
  files.clear();
  key = package_key;
  path = package_path;

  Bytes content;
  if (!platform::ReadWholeFile(path, content)) return false;

  // ReadWholeFile refuses files of 4 GiB and more, so the size fits.
  ParsePackage(content.data(), static_cast<std::uint32_t>(content.size()),
               files);
  config = Json::Value();
  AssembleAppConfig(config, files);

  AssemblePageFrame(files);

  loaded = true;
  valid = true;
  closed = false;
  loading = false;
  return true;
}

}  // namespace qvapkg
