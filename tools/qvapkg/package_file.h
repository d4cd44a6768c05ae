// Reading a package file whole, with errors that name the file.
#ifndef QVAPKG_TOOLS_PACKAGE_FILE_H_
#define QVAPKG_TOOLS_PACKAGE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qvapkg::tool {

// False, with a message naming the file, when it is missing, a folder, or
// cannot be read.
bool ReadPackageFile(const std::string& file, std::vector<std::uint8_t>& bytes,
                     std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_FILE_H_
