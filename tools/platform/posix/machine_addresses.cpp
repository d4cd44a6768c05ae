/*
 * Collects the addresses of the interfaces that are up and leaves their order to
 * InterfaceAddresses.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/interface_addresses.h"
#include "platform/machine_addresses.h"

namespace qvapkg::tool {

std::vector<std::string> MachineAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  InterfaceAddresses addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs may list an interface without an address, and its pointer is then null.
    if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
    addresses.Add(entry->ifa_addr, (entry->ifa_flags & IFF_LOOPBACK) != 0);
  }
  freeifaddrs(list);
  return std::move(addresses).LoopbackFirst();
}

}  // namespace qvapkg::tool
