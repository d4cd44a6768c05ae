#include "package/debug_print.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace qvapkg {

void DebugPrint(const char* format, ...) {
  // vsnprintf always ends the text with a NUL inside the buffer, so the
  // bytes after it are never read and need no clearing: a package loads
  // one line per entry.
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
  platform::DebugOutput(buffer);
}

}  // namespace qvapkg
