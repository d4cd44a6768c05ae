/*
 * Switches the console's output to UTF-8 until the process exits, and quotes text as one word for
 * the shell. The former code page is stored before the exit handler that reads it is registered.
 */
#include <windows.h>

#include <cstdlib>

#include "platform/console.h"

namespace qvapkg::tool {
namespace {

UINT console_code_page_before = 0;

void RestoreConsoleCodePage() { SetConsoleOutputCP(console_code_page_before); }

}  // namespace

void ShowUtf8OnConsole() {
  const UINT before = GetConsoleOutputCP();
  // 0: no console; and one already showing UTF-8 needs nothing back.
  if (before == 0 || before == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  console_code_page_before = before;
  std::atexit(RestoreConsoleCodePage);
}

std::string ShellWord(std::string_view text) {
  if (IsPlainShellWord(text, "\\")) return std::string(text);
  std::string word = "\"" + std::string(text);
  std::size_t backslashes = 0;
  while (backslashes < text.size() && text[text.size() - 1 - backslashes] == '\\') ++backslashes;
  word.append(backslashes, '\\');
  return word + "\"";
}

}  // namespace qvapkg::tool
