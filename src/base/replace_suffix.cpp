/*
 * A single reverse search decides whether text is edited in place.
 */
#include "base/replace_suffix.h"

namespace qvapkg {

bool ReplaceSuffix(std::string& text, std::string_view suffix,
                   std::string_view replacement) {
  const std::size_t at = text.rfind(suffix);
  // The npos test must come first: for "html" and ".html", npos + 5 wraps to 4, the size of text.
  if (at == std::string::npos || at + suffix.size() != text.size()) {
    return false;
  }
  text.replace(at, suffix.size(), replacement);
  return true;
}

}  // namespace qvapkg
