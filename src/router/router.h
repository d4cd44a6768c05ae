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
// copied.  May add generated files to the store, unless store_write_needed
// is given: then the store is only read, and a request that would add a file
// sets *store_write_needed and returns false with nothing else settled, so
// that the caller can make them with MakeStoreWrites and repeat it.
// page_frame holds ExaminePageFrame's facts for the store, or is null: then
// a view page examines the frame itself.
bool RouteRequest(const std::string& path, ResponseBody& body,
                  std::string& mime, std::int32_t& status, FileStore& files,
                  const Json::Value& config,
                  bool* store_write_needed = nullptr,
                  const PageFrameFacts* page_frame = nullptr);

// Makes the store writes that RouteRequest would make for the path, and
// nothing else, so that RouteRequest with the store only read then needs
// none.  For a caller that holds the store alone only while it writes.
void MakeStoreWrites(const std::string& path, FileStore& files,
                     const Json::Value& config);

// True when the path, without a final ".qvml" and a leading "/app/", equals
// the text of an element of the configuration's "pages".
bool IsPagePath(const std::string& path, const Json::Value& config);

}  // namespace qvapkg

#endif  // QVAPKG_ROUTER_ROUTER_H_
