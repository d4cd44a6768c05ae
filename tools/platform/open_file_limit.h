// Every connection serve holds is an open file; the default soft limit of
// many systems (1,024) is far below what the server can hold at once.
#ifndef QVAPKG_TOOLS_PLATFORM_OPEN_FILE_LIMIT_H_
#define QVAPKG_TOOLS_PLATFORM_OPEN_FILE_LIMIT_H_

namespace qvapkg::tool {

// Raises this process's limit of open files as far as the system lets a
// process raise it by itself; nothing where there is no such limit.
void RaiseOpenFileLimit();

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_OPEN_FILE_LIMIT_H_
