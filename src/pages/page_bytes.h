// Moving page texts into byte vectors without a per-byte conversion loop:
// the page-frame script alone can be megabytes.
#ifndef QVAPKG_PAGES_PAGE_BYTES_H_
#define QVAPKG_PAGES_PAGE_BYTES_H_

#include <cstdint>
#include <string_view>

#include "content/file_store.h"

namespace qvapkg {

inline void AssignBytes(Bytes& out, std::string_view text) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
  out.assign(first, first + text.size());
}

inline Bytes ToBytes(std::string_view text) {
  Bytes bytes;
  AssignBytes(bytes, text);
  return bytes;
}

}  // namespace qvapkg

#endif  // QVAPKG_PAGES_PAGE_BYTES_H_
