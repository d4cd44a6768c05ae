// The Host header values a serve session answers.  A page elsewhere on the
// web can point a name of its own at 127.0.0.1 (DNS rebinding); its requests
// then carry that name, and refusing every name the server does not serve
// keeps such pages out.
#ifndef QVAPKG_TOOLS_SERVE_HOST_NAMES_H_
#define QVAPKG_TOOLS_SERVE_HOST_NAMES_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qvapkg::tool {

class HostNames {
 public:
  // keys: the served app keys; bind_address: the address the server listens
  // on, also accepted as a name; port: the port it listens on.
  HostNames(const std::vector<std::string>& keys,
            const std::string& bind_address, int port);

  enum class Match {
    kRefused,  // not a name of this server
    kKey,      // names one package; key holds its key
    kBare,     // a bare name (127.0.0.1, localhost, the address) while
               // several packages are served: no package is meant
  };
  // Names compare without regard to case; the port must be the server's
  // (a Host without a port means port 80).  local_address, when given, is
  // the address of this machine the request arrived at: a Host naming it as
  // a literal address took no name lookup, so it is one of this server's
  // names too (what a server listening on every address answers to).
  Match Resolve(std::string_view host_header, std::string& key,
                std::string_view local_address = {}) const;

  // Whether an Origin header names the same origin as the Host header it
  // came with, and that Host is one of this server's names.
  bool IsSameOrigin(std::string_view origin, std::string_view host_header,
                    std::string_view local_address = {}) const;

  // Whether a request comes from a page of the served app itself, by its
  // Origin and Sec-Fetch-Site headers (nullopt when absent): an Origin must
  // be the app's own, and a browser that names the fetch's site must call
  // it same-origin.  Requests that change something require an Origin;
  // browsers send one with every such request.
  bool IsFromOwnPage(std::optional<std::string_view> origin,
                     std::optional<std::string_view> fetch_site,
                     std::string_view host_header, std::string_view local_address,
                     bool origin_required) const;

 private:
  int port_;
  std::set<std::string> bare_names_;
  std::map<std::string, std::string> keys_by_name_;  // "key.localhost" -> key
  std::string only_key_;  // the key bare names mean when one package is served
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_HOST_NAMES_H_
