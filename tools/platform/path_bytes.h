// The bytes of a path as entry names and every message of the tool spell
// it: generic separators ("/"), and UTF-8 on Windows too, so that a name is
// the same whichever system made it.
#ifndef QVAPKG_TOOLS_PLATFORM_PATH_BYTES_H_
#define QVAPKG_TOOLS_PLATFORM_PATH_BYTES_H_

#include <filesystem>
#include <string>

namespace qvapkg::tool {

std::string PathBytes(const std::filesystem::path& path);

// PathBytes in double quotes, the way a message names a file.
std::string QuotedPath(const std::filesystem::path& path);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_PATH_BYTES_H_
