/*
 * Quotes words for a POSIX shell: it's becomes 'it'\''s', the quotes closing around an escaped
 * one.
 */
#include "platform/console.h"

namespace qvapkg::tool {

void ShowUtf8OnConsole() {}

std::string ShellWord(std::string_view text) {
  if (IsPlainShellWord(text, "")) return std::string(text);
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') word += "'\\''";
    else word += c;
  }
  return word + "'";
}

}  // namespace qvapkg::tool
