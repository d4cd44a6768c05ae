#include "package/debug_print.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/platform.h"

namespace qvapkg {
namespace {

constexpr std::size_t kLineCapacity = 4096;

// Held while one run of lines, or one single line, is written.
std::mutex& OutputLock() {
  static std::mutex lock;
  return lock;
}

// Formats into buffer, cut to its capacity.  Only the text up to its NUL is
// read, so the buffer needs no clearing (a package loads with one line per
// entry).  The last byte is set after the call because some C runtimes
// leave a cut text unterminated.
void FormatLine(char (&buffer)[kLineCapacity], const char* format,
                va_list args) {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
  std::vsnprintf(buffer, sizeof buffer, format, args);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  buffer[sizeof buffer - 1] = '\0';
}

}  // namespace

void DebugPrint(const char* format, ...) {
  char buffer[kLineCapacity];
  va_list args;
  va_start(args, format);
  FormatLine(buffer, format, args);
  va_end(args);
  std::lock_guard<std::mutex> writing(OutputLock());
  platform::DebugOutput(buffer);
}

void DebugLines::Add(const char* format, ...) {
  char buffer[kLineCapacity];
  va_list args;
  va_start(args, format);
  FormatLine(buffer, format, args);
  va_end(args);
  lines_.append(buffer);
  lines_.push_back('\0');
}

void DebugLines::Flush() {
  if (lines_.empty()) return;
  {
    std::lock_guard<std::mutex> writing(OutputLock());
    for (std::size_t at = 0; at < lines_.size();) {
      const char* line = lines_.c_str() + at;
      platform::DebugOutput(line);
      at += std::char_traits<char>::length(line) + 1;
    }
  }
  lines_.clear();
}

}  // namespace qvapkg
