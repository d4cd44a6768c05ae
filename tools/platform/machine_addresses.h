// The addresses this machine answers at, for a server that listens on all
// of them.
#ifndef QVAPKG_TOOLS_PLATFORM_MACHINE_ADDRESSES_H_
#define QVAPKG_TOOLS_PLATFORM_MACHINE_ADDRESSES_H_

#include <string>
#include <string_view>
#include <vector>

namespace qvapkg::tool {

// Whether a listening address means every address of the machine: 0.0.0.0,
// :: (also written [::]).
bool IsEveryAddress(std::string_view host);

// The IPv4 and IPv6 addresses of the machine's network interfaces that are
// up, loopback first, in text form (IPv6 without brackets); link-local IPv6
// addresses are left out, as no URL can name them without a zone.
std::vector<std::string> MachineAddresses();

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_MACHINE_ADDRESSES_H_
