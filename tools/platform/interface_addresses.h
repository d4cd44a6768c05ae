// The part of MachineAddresses that is the same on every system: an
// interface's address put in text form, and the list ordered loopback
// first, each address once.  It uses only the socket calls POSIX and
// Winsock share; the file that includes it includes its system's socket
// headers first (<arpa/inet.h>, <ws2tcpip.h>).
#ifndef QVAPKG_TOOLS_PLATFORM_INTERFACE_ADDRESSES_H_
#define QVAPKG_TOOLS_PLATFORM_INTERFACE_ADDRESSES_H_

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qvapkg::tool {

class InterfaceAddresses {
 public:
  // Takes an IPv4 or IPv6 address of an interface that is up; other
  // families, and link-local IPv6 addresses, which no URL can name without
  // a zone, are left out.
  void Add(const sockaddr* address, bool loopback) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
      if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr) return;
    } else if (address->sa_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
      if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) return;
      if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) return;
    } else {
      return;
    }
    std::vector<std::string>& into = loopback ? loopback_ : others_;
    if (std::find(into.begin(), into.end(), text) == into.end()) into.emplace_back(text);
  }

  std::vector<std::string> LoopbackFirst() && {
    loopback_.insert(loopback_.end(), others_.begin(), others_.end());
    return std::move(loopback_);
  }

 private:
  std::vector<std::string> loopback_;
  std::vector<std::string> others_;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_INTERFACE_ADDRESSES_H_
