#include "router/router.h"

#include <span>

#include "base/json_member.h"
#include "base/replace_suffix.h"
#include "content/mime_types.h"
#include "pages/app_shell_pages.h"
#include "pages/view_page.h"
#include "rules/entry_names.h"

namespace qvapkg {

bool IsPagePath(const std::string& path, const Json::Value& config) {
  const Json::Value* pages = MemberOf(config, "pages");
  if (pages == nullptr || !pages->isArray()) return false;

  std::string page = path;
  ReplaceSuffix(page, ".qvml", "");
  // Page names have no leading "/".
  if (StripAppPathPrefix(page)) page.erase(0, 1);

  for (const Json::Value& element : *pages) {
    // Arrays and objects have no text form and can never equal a path.
    if (element.isArray() || element.isObject()) continue;
    if (element.asString() == page) return true;
  }
  return false;
}

void ReserveStyleCaches(FileStore& files, const Json::Value& config) {
  const Json::Value* pages = MemberOf(config, "pages");
  if (pages == nullptr || !pages->isArray()) return;
  for (const Json::Value& element : *pages) {
    if (element.isArray() || element.isObject()) continue;
    // IsPagePath takes a final ".qvml" off the path, then the "/app/"
    // prefix when it strips: so a page E is asked for as "/app/E" or, when
    // E keeps a "/app/" further on, as E itself, each with or without
    // ".qvml".  Reserving a path that IsPagePath then turns down costs a
    // little memory and nothing else.
    const std::string page = element.asString();
    for (const std::string& base : {std::string(kAppPathPrefix) + page, page}) {
      if (!base.starts_with(kAppPathPrefix)) continue;
      ReserveViewPageStyleCache(base, files);
      ReserveViewPageStyleCache(base + ".qvml", files);
    }
  }
}

bool RouteRequest(const std::string& path, ResponseBody& body,
                  std::string& mime, std::int32_t& status, FileStore& files,
                  const Json::Value& config,
                  const PageFrameFacts* page_frame) {
  status = 200;

  if (path == "/") {
    mime = "text/html";
    std::string page;
    BuildIndexPage(page, files, config);
    body.Take(std::move(page));
    return true;
  }
  if (path == "/appservice") {
    mime = "text/html";
    std::string page;
    BuildServicePage(page, files, config);
    body.Take(std::move(page));
    return true;
  }
  if (path == kServiceScriptEntry) {
    // Only the package's own script; a miss still answers 200.
    mime = "application/javascript";
    const Bytes* script = FindServiceScript(files);
    if (script == nullptr) return false;
    body.Borrow(*script);
    return true;
  }
  if (path.starts_with(kAppPathPrefix) && IsPagePath(path, config)) {
    std::string page;
    if (BuildViewPage(path, page, files, page_frame)) {
      body.Take(std::move(page));
      mime = MimeTypeFor(path, mime);
      return true;
    }
    // No view template: a stored file of the same path may still answer.
    status = 404;
  }

  if (std::span<const std::uint8_t> stored;
      FindFileBytes(path, files, true, stored)) {
    // A served file is a success even when a view page failed before it.
    body.Borrow(stored);
    status = 200;
    mime = MimeTypeFor(path, mime);
    return true;
  }
  status = 404;
  return false;
}

}  // namespace qvapkg
