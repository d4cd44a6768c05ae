#include "package/debug_print.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace qvapkg {

void DebugPrint(const char* format, ...) {
  // Only the text up to its NUL is read, so the buffer needs no clearing (a
  // package loads with one line per entry).  The last byte is set after the
  // call because some C runtimes leave a cut text unterminated.
  char buffer[4096];
  va_list args;
  va_start(args, format);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
  std::vsnprintf(buffer, sizeof buffer, format, args);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  va_end(args);
  buffer[sizeof buffer - 1] = '\0';
  platform::DebugOutput(buffer);
}

}  // namespace qvapkg
