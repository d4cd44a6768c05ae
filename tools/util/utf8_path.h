// Paths from text the tool is given as UTF-8: its command line, its
// environment, names a bundler reports.  A narrow string turned into a path
// directly takes the system's narrow encoding, which on Windows the C++
// library applies byte by byte; these go through char8_t instead, so that a
// Cyrillic or CJK name is the same file on every system.
#ifndef QVAPKG_TOOLS_UTIL_UTF8_PATH_H_
#define QVAPKG_TOOLS_UTIL_UTF8_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace qvapkg::tool {

std::filesystem::path PathFromUtf8(std::string_view text);

// The path in UTF-8 with the system's own separators (backslashes on
// Windows), for a line that shows a person a path to type or paste.
// PathBytes gives the same with "/" everywhere, for entry names.
std::string NativePathText(const std::filesystem::path& path);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_UTIL_UTF8_PATH_H_
