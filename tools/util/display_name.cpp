/*
 * Copies text byte by byte, replacing the bytes that could disturb a terminal or a quoted name
 * with hexadecimal escapes.
 */
#include "util/display_name.h"

#include <cstdio>

namespace qvapkg::tool {
namespace {

void AppendEscape(std::string& out, unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02x", byte);
  out += escape;
}

}  // namespace

// Both bytes are needed for a match, so a 0xC2 that ends the text or starts another character is
// not one.
bool IsC1ControlAt(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC2 &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

std::string DisplayName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (IsC1ControlAt(text, i)) {
      AppendEscape(out, byte);
      // Steps past the second byte, which the loop would otherwise copy out raw.
      AppendEscape(out, static_cast<unsigned char>(text[++i]));
    } else if (byte < 0x20 || byte == 0x7F || byte == '\\' || byte == '"') {
      AppendEscape(out, byte);
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace qvapkg::tool
