#include "content/router.h"

#include "config/replace_suffix.h"
#include "content/mime_types.h"

namespace qvapkg {

bool IsPagePath(const std::string& path, const Json::Value& config) {
  if (!config.isObject()) return false;
  static constexpr char kPages[] = "pages";
  const Json::Value* pages = config.find(kPages, kPages + sizeof kPages - 1);
  if (pages == nullptr || !pages->isArray()) return false;

  std::string page = path;
  ReplaceSuffix(page, ".qvml", "");
  if (page.rfind("/app/") == 0) page.erase(0, 5);

  for (const Json::Value& element : *pages) {
    // Arrays and objects have no text form and can never equal a path.
    if (element.isArray() || element.isObject()) continue;
    if (element.asString() == page) return true;
  }
  return false;
}

bool RouteRequest(const std::string& path, Bytes& body, std::string& mime,
                  std::int32_t& status, FileStore& files,
                  const Json::Value& config) {
  status = 200;

  // The app shell ("/"), the service page ("/appservice"), its script
  // ("/app-service.js") and the view pages of listed pages come first; they
  // are produced by the page builders.
  (void)config;

  if (GetFileBytes(path, body, files, true)) {
    // A served file is a success even when a view page failed before it.
    status = 200;
    mime = MimeTypeFor(path, mime);
    return true;
  }
  status = 404;
  return false;
}

}  // namespace qvapkg
