// How many connections each client address holds open, so that one client
// cannot take every connection the server has and keep others waiting.
#ifndef QVAPKG_TOOLS_SERVE_CLIENT_ADDRESSES_H_
#define QVAPKG_TOOLS_SERVE_CLIENT_ADDRESSES_H_

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qvapkg::tool {

class ClientAddresses {
 public:
  explicit ClientAddresses(std::size_t max_per_address) : max_per_address_(max_per_address) {}

  // Counts one more connection of the address; false, counting nothing,
  // when it already holds the most it may.
  bool Admit(const std::string& address) {
    const std::lock_guard lock(mutex_);
    std::size_t& open = open_[address];
    if (open >= max_per_address_) return false;
    ++open;
    return true;
  }

  // One admitted connection of the address has closed.
  void Leave(const std::string& address) {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(address);
    if (found != open_.end() && --found->second == 0) open_.erase(found);
  }

 private:
  std::mutex mutex_;
  std::size_t max_per_address_;
  std::unordered_map<std::string, std::size_t> open_;  // no entry for none
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_CLIENT_ADDRESSES_H_
