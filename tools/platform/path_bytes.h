// The bytes of a path as entry names and every message of the tool spell
// it: generic separators ("/"), and UTF-8 on Windows too, so that a name is
// the same whichever system made it.  And the way back: text the tool is
// given in UTF-8 (its command line, its environment, names a bundler
// reports) made a path.  A narrow string turned into a path directly takes
// the system's narrow encoding, which on Windows the C++ library applies
// byte by byte; these go through char8_t instead, so that a Cyrillic or CJK
// name is the same file on every system.
#ifndef QVAPKG_TOOLS_PLATFORM_PATH_BYTES_H_
#define QVAPKG_TOOLS_PLATFORM_PATH_BYTES_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace qvapkg::tool {

std::string PathBytes(const std::filesystem::path& path);

// PathBytes in double quotes, the way a message names a file.
std::string QuotedPath(const std::filesystem::path& path);

// The path in UTF-8 with the system's own separators (backslashes on
// Windows), for a line that shows a person a path as they would type it.
std::string NativePathText(const std::filesystem::path& path);

std::filesystem::path PathFromUtf8(std::string_view text);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_PATH_BYTES_H_
