/*
 * Turns the thread's last Win32 error into text for use inside a sentence; call it before another
 * system call replaces that error.
 */
#include "platform/win32/last_error.h"

#include <windows.h>

namespace qvapkg::tool {

std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // text is allocated by the system and freed below; without a message it stays null and the
  // number is used.
  std::string reason = length > 0 ? std::string(text, length)
                                  : "system error " + std::to_string(code);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

}  // namespace qvapkg::tool
