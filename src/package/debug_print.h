#ifndef QVAPKG_PACKAGE_DEBUG_PRINT_H_
#define QVAPKG_PACKAGE_DEBUG_PRINT_H_

namespace qvapkg {

// Formats printf-style into a 4096-byte buffer, cutting what does not fit,
// and hands the text to the debugger output channel.  Adds no line break.
void DebugPrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace qvapkg

#endif  // QVAPKG_PACKAGE_DEBUG_PRINT_H_
