// Key files and .sig files: small text files, read whole.
#ifndef QVAPKG_TOOLS_SIGNATURE_SMALL_FILE_H_
#define QVAPKG_TOOLS_SIGNATURE_SMALL_FILE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qvapkg::tool {

// Reads a regular file of at most limit bytes into text.  False when it is
// missing, not a regular file, larger, or unreadable, with error naming the
// file and, by kind ("key file"), what it should have been.
bool ReadSmallFile(const std::filesystem::path& file, std::uintmax_t limit,
                   std::string_view kind, std::string& text, std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SIGNATURE_SMALL_FILE_H_
