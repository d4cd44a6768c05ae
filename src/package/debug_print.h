#ifndef QVAPKG_PACKAGE_DEBUG_PRINT_H_
#define QVAPKG_PACKAGE_DEBUG_PRINT_H_

#include <string>

namespace qvapkg {

// Formats printf-style into a 4096-byte buffer, cutting what does not fit,
// and hands the text to the debugger output channel.  Adds no line break.
// Never lands inside another thread's DebugLines run.
void DebugPrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The lines of one event that a listener reads as a group (a package's
// header line and the line of each of its entries).  Each Add formats one
// line as DebugPrint would; Flush, or the destructor, hands them to the
// debugger channel one by one as an uninterrupted run, so that two loads at
// once never interleave.  Adding takes no lock, so a caller may read files
// between lines without holding up any other thread's output.
class DebugLines {
 public:
  DebugLines() = default;
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;
  ~DebugLines() { Flush(); }

  void Add(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  void Flush();

 private:
  // Each line with its NUL, one after another.
  std::string lines_;
};

}  // namespace qvapkg

#endif  // QVAPKG_PACKAGE_DEBUG_PRINT_H_
