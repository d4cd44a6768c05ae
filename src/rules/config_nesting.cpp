#include "rules/config_nesting.h"

namespace qvapkg {

std::size_t FindNestingBeyond(std::string_view text, int limit) {
  constexpr std::size_t kNone = std::string_view::npos;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '{':
      case '[':
        if (++depth > limit) return i;
        break;
      case '}':
      case ']':
        if (--depth <= 0) return kNone;
        break;
      case '"':
        for (++i; i < text.size() && text[i] != '"'; ++i) {
          if (text[i] == '\\') ++i;
        }
        break;
      case '/':
        if (i + 1 < text.size() && text[i + 1] == '*') {
          const std::size_t end = text.find("*/", i + 2);
          if (end == kNone) return kNone;
          i = end + 1;
        } else if (i + 1 < text.size() && text[i + 1] == '/') {
          const std::size_t end = text.find_first_of("\r\n", i + 2);
          if (end == kNone) return kNone;
          i = end;
        }
        break;
      default:
        break;
    }
  }
  return kNone;
}

}  // namespace qvapkg
