/*
 * Collects the unicast addresses of the network adapters that are up, marks those of loopback
 * adapters and returns the list loopback first. If the system cannot supply them, the list is
 * empty.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "platform/interface_addresses.h"
#include "platform/machine_addresses.h"

namespace qvapkg::tool {

std::vector<std::string> MachineAddresses() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // A buffer that is too small makes the call store the needed size in size, and the next round
  // grows to it. Adapters can appear in between, hence more than one retry.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                                                 GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                  &size);
  }
  if (result != NO_ERROR) return {};
  InterfaceAddresses addresses;
  // The entries are linked by pointers into buffer, so it must not be resized from here on.
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    const bool is_loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      addresses.Add(unicast->Address.lpSockaddr, is_loopback);
    }
  }
  return std::move(addresses).LoopbackFirst();
}

}  // namespace qvapkg::tool
