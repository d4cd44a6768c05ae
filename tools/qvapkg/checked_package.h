// A package file read once and checked before it is used, so that what was
// checked is exactly what gets used: the bytes are kept, never read again
// from a file that may have changed meanwhile.
#ifndef QVAPKG_TOOLS_CHECKED_PACKAGE_H_
#define QVAPKG_TOOLS_CHECKED_PACKAGE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvapkg::tool {

// Reads file whole (a file larger than the library reads is refused before
// any of it is read), checks that it is a package and, when
// public_key_file is not empty, that FILE.sig is a signature of exactly
// these bytes by that key.  False, with a message naming the file, when
// any of that fails.
bool ReadCheckedPackage(const std::string& file,
                        const std::filesystem::path& public_key_file,
                        std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_CHECKED_PACKAGE_H_
