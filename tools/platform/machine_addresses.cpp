/*
 * Matches a listening host against fixed wildcard spellings, the empty string included.
 */
#include "platform/machine_addresses.h"

namespace qvapkg::tool {

bool IsEveryAddress(std::string_view host) {
  return host.empty() || host == "0.0.0.0" || host == "::" || host == "[::]";
}

}  // namespace qvapkg::tool
