/*
 * Hashes memory with OpenSSL's one-shot digest call and turns bytes into hexadecimal text and
 * back. HexOf writes lower case while ParseHex takes either case, so what one writes the other
 * reads back.
 */
#include "signature/sha256_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace qvapkg::tool {

Sha256 Sha256Of(const void* data, std::size_t size) {
  Sha256 digest{};
  unsigned int length = 0;
  // EVP_Digest fails only when the allocator does; a digest of nothing
  // would be a wrong answer, not a smaller one.
  if (EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-256 is not available from OpenSSL");
  }
  return digest;
}

std::string HexOf(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // The high nibble comes first: 0xAF gives index 10, then 15, hence "af".
    text.push_back(kDigits[data[i] >> 4]);
    text.push_back(kDigits[data[i] & 0x0F]);
  }
  return text;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool ParseHex(std::string_view text, std::uint8_t* out, std::size_t size) {
  // The exact length keeps both reads below in bounds and turns away odd lengths.
  if (text.size() != size * 2) return false;
  for (std::size_t i = 0; i < size; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // "3f" gives 3 << 4 | 15 = 63. A bad digit further on returns false with the earlier bytes
    // already in out.
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace qvapkg::tool
