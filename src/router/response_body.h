// The body of one response as the router settles it: either bytes that stay
// in the package's store (borrowed, so that a stored file is copied only
// once, into the host's buffer) or a page built for this request.
#ifndef QVAPKG_ROUTER_RESPONSE_BODY_H_
#define QVAPKG_ROUTER_RESPONSE_BODY_H_

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "content/file_store.h"

namespace qvapkg {

class ResponseBody {
 public:
  ResponseBody() = default;
  ResponseBody(const ResponseBody&) = delete;
  ResponseBody& operator=(const ResponseBody&) = delete;

  // The stored bytes must stay unchanged until the body has been handed on.
  void Borrow(std::span<const std::uint8_t> stored) {
    built_.clear();
    bytes_ = stored;
  }

  void Take(std::string built) {
    built_ = std::move(built);
    bytes_ = {reinterpret_cast<const std::uint8_t*>(built_.data()),
              built_.size()};
  }

  void Clear() {
    built_.clear();
    bytes_ = {};
  }

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

 private:
  std::string built_;
  std::span<const std::uint8_t> bytes_;
};

}  // namespace qvapkg

#endif  // QVAPKG_ROUTER_RESPONSE_BODY_H_
