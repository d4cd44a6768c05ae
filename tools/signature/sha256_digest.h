// SHA-256 of bytes in memory, as lower-case hexadecimal.
#ifndef QVAPKG_TOOLS_SIGNATURE_SHA256_DIGEST_H_
#define QVAPKG_TOOLS_SIGNATURE_SHA256_DIGEST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvapkg::tool {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 Sha256Of(const void* data, std::size_t size);
inline Sha256 Sha256Of(std::string_view bytes) {
  return Sha256Of(bytes.data(), bytes.size());
}

std::string HexOf(const std::uint8_t* data, std::size_t size);
inline std::string HexOf(const Sha256& digest) {
  return HexOf(digest.data(), digest.size());
}

// Reads exactly out.size() bytes of lower- or upper-case hexadecimal; false
// on any other text.
bool ParseHex(std::string_view text, std::uint8_t* out, std::size_t size);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SIGNATURE_SHA256_DIGEST_H_
