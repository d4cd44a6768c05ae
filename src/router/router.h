// Decides from the request path alone what answers a request.
#ifndef QVAPKG_ROUTER_ROUTER_H_
#define QVAPKG_ROUTER_ROUTER_H_

#include <json/value.h>

#include <cstdint>
#include <string>

#include "content/file_store.h"
#include "pages/view_page.h"
#include "router/response_body.h"

namespace qvapkg {

// Fills body, mime and status for the path.  True when a producer delivered
// the response; false with status 404, body empty and mime untouched when
// nothing serves the path.  A stored file is borrowed from the store, not
// copied.  The one write it makes is a view page's style cache entry (see
// BuildViewPage): on a sealed store any number of threads may route at once,
// and none waits for another.  page_frame holds ExaminePageFrame's facts for
// the store, or is null: then a view page examines the frame itself.
bool RouteRequest(const std::string& path, ResponseBody& body,
                  std::string& mime, std::int32_t& status, FileStore& files,
                  const Json::Value& config,
                  const PageFrameFacts* page_frame = nullptr);

// Reserves in files the style cache entry of every view page that the
// configuration's "pages" lets RouteRequest build, so that after Seal their
// first views can fill them beside other requests.  For a store that is
// still being filled; work and memory linear in the page list.
void ReserveStyleCaches(FileStore& files, const Json::Value& config);

// True when the path, without a final ".qvml" and a leading "/app/", equals
// the text of an element of the configuration's "pages".
bool IsPagePath(const std::string& path, const Json::Value& config);

}  // namespace qvapkg

#endif  // QVAPKG_ROUTER_ROUTER_H_
