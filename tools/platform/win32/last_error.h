// The text of the calling thread's last Win32 error, for messages that say
// why a system call failed.
#ifndef QVAPKG_TOOLS_PLATFORM_WIN32_LAST_ERROR_H_
#define QVAPKG_TOOLS_PLATFORM_WIN32_LAST_ERROR_H_

#include <string>

namespace qvapkg::tool {

// The system's message for GetLastError(), without its line break and
// final full stop (it goes in the middle of a sentence), or the number.
std::string LastErrorText();

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_WIN32_LAST_ERROR_H_
