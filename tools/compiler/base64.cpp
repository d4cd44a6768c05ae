/*
 * Encodes a whole byte string with one OpenSSL call.
 */
#include "compiler/base64.h"

#include <openssl/evp.h>

#include <vector>

namespace qvapkg::compiler {

std::string EncodeBase64(const std::string& bytes) {
  if (bytes.empty()) return {};
  // Each 3 bytes, rounded up, become 4 characters, and EVP_EncodeBlock appends a NUL: 4 bytes need
  // 4 * 2 + 1 = 9.
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int written = EVP_EncodeBlock(
      out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
      static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()),
                     static_cast<std::size_t>(written));
}

}  // namespace qvapkg::compiler
