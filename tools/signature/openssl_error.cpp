/*
 * Turns the oldest queued OpenSSL error into at most 255 characters, or a fixed sentence when none
 * is queued.
 */
#include "signature/openssl_error.h"

#include <openssl/err.h>

namespace qvapkg::tool {

std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "OpenSSL gave no reason";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace qvapkg::tool
