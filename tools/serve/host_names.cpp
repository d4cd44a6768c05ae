/*
 * Maps a request's Host to one of the served keys and checks that a request comes from a page of
 * the same origin. The constructor fills the name tables that Resolve reads; IsFromOwnPage passes
 * a given Origin to IsSameOrigin, which first has Resolve accept the Host. Names compare in
 * lowercase and without brackets throughout.
 */
#include "serve/host_names.h"

#include <cctype>

namespace qvapkg::tool {
namespace {

std::string Lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // tolower is undefined for a negative char, hence the unsigned cast.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Splits "name:port", "[v6]:port", "name" or "[v6]" into the name (without
// brackets) and the port text; false for a malformed value.
bool SplitHost(std::string_view host, std::string_view& name,
               std::string_view& port) {
  port = {};
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(1, close - 1);
    std::string_view rest = host.substr(close + 1);
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    port = rest.substr(1);
    // An empty port means none was given, so a bare trailing colon is malformed.
    return !port.empty();
  }
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos) {
    name = host;
    return true;
  }
  name = host.substr(0, colon);
  port = host.substr(colon + 1);
  // An unbracketed "::1" splits at its last colon into ":" and "1", and the colon left in the name
  // refuses it.
  return name.find(':') == std::string_view::npos && !port.empty();
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

HostNames::HostNames(const std::vector<std::string>& keys,
                     const std::string& bind_address, int port)
    : port_(port) {
  bare_names_ = {"127.0.0.1", "localhost"};
  if (!bind_address.empty()) {
    std::string_view address = bind_address;
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
      address = address.substr(1, address.size() - 2);
    }
    bare_names_.insert(Lowercase(address));
  }
  for (const std::string& key : keys) {
    // Key "App" answers to "app.localhost" but is returned as spelled; of keys differing only in
    // case, the last wins.
    keys_by_name_[Lowercase(key) + ".localhost"] = key;
  }
  if (keys.size() == 1) only_key_ = keys.front();
}

HostNames::Match HostNames::Resolve(std::string_view host_header,
                                    std::string& key,
                                    std::string_view local_address) const {
  host_header = Trimmed(host_header);
  std::string_view name;
  std::string_view port;
  if (host_header.empty() || !SplitHost(host_header, name, port)) {
    return Match::kRefused;
  }
  // Without a port the Host means 80: when serving on 8080, "localhost" is refused and
  // "localhost:8080" passes.
  if (port.empty() ? port_ != 80 : port != std::to_string(port_)) {
    return Match::kRefused;
  }
  const std::string lower = Lowercase(name);
  if (auto found = keys_by_name_.find(lower); found != keys_by_name_.end()) {
    key = found->second;
    return Match::kKey;
  }
  // Another domain that resolves to this machine is refused here, even though its request arrived.
  if (bare_names_.count(lower) == 0 &&
      (local_address.empty() || lower != Lowercase(local_address))) {
    return Match::kRefused;
  }
  // With no key or several, a bare name cannot choose one, and key stays untouched.
  if (only_key_.empty()) return Match::kBare;
  key = only_key_;
  return Match::kKey;
}

bool HostNames::IsSameOrigin(std::string_view origin,
                             std::string_view host_header,
                             std::string_view local_address) const {
  std::string key;
  // Without this, an Origin and Host that agree on a foreign name would pass.
  if (Resolve(host_header, key, local_address) == Match::kRefused) return false;
  constexpr std::string_view kScheme = "http://";
  origin = Trimmed(origin);
  // Refuses "null", https origins and a scheme with no host after it.
  if (origin.size() <= kScheme.size() ||
      Lowercase(origin.substr(0, kScheme.size())) != kScheme) {
    return false;
  }
  origin.remove_prefix(kScheme.size());
  host_header = Trimmed(host_header);
  // An origin carries no port when it is the scheme's own, as a Host may.
  std::string_view origin_name, origin_port, host_name, host_port;
  if (!SplitHost(origin, origin_name, origin_port) ||
      !SplitHost(host_header, host_name, host_port)) {
    return false;
  }
  if (origin_port.empty()) origin_port = "80";
  if (host_port.empty()) host_port = "80";
  return Lowercase(origin_name) == Lowercase(host_name) && origin_port == host_port;
}

bool HostNames::IsFromOwnPage(std::optional<std::string_view> origin,
                              std::optional<std::string_view> fetch_site,
                              std::string_view host_header, std::string_view local_address,
                              bool origin_required) const {
  // An Origin that is present must match even where none is required.
  if (origin ? !IsSameOrigin(*origin, host_header, local_address) : origin_required) {
    return false;
  }
  // A client may omit Sec-Fetch-Site; when sent, even "same-site" and "none" are refused.
  return !fetch_site || Trimmed(*fetch_site) == "same-origin";
}

}  // namespace qvapkg::tool
