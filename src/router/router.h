// Decides from the request path alone what answers a request.
#ifndef QVAPKG_ROUTER_ROUTER_H_
#define QVAPKG_ROUTER_ROUTER_H_

#include <json/value.h>

#include <cstdint>
#include <string>

#include "content/file_store.h"

namespace qvapkg {

// Fills body, mime and status for the path.  True when a producer delivered
// the response; false with status 404, body empty and mime untouched when
// nothing serves the path.  May add generated files to the store.
bool RouteRequest(const std::string& path, Bytes& body, std::string& mime,
                  std::int32_t& status, FileStore& files,
                  const Json::Value& config);

// True when the path, without a final ".qvml" and a leading "/app/", equals
// the text of an element of the configuration's "pages".
bool IsPagePath(const std::string& path, const Json::Value& config);

}  // namespace qvapkg

#endif  // QVAPKG_ROUTER_ROUTER_H_
