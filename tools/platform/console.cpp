// What every system's console shares: the words that need no quotes.
#include "platform/console.h"

namespace qvapkg::tool {

bool IsPlainShellWord(std::string_view text, std::string_view also_plain) {
  if (text.empty()) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte >= 0x80 || (byte >= '0' && byte <= '9') ||
                       (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       std::string_view("_-./:@+=,").find(c) != std::string_view::npos ||
                       also_plain.find(c) != std::string_view::npos;
    if (!plain) return false;
  }
  return true;
}

}  // namespace qvapkg::tool
