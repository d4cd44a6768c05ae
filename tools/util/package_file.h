// Reading a package file, with errors that name the file.
#ifndef QVAPKG_TOOLS_UTIL_PACKAGE_FILE_H_
#define QVAPKG_TOOLS_UTIL_PACKAGE_FILE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/package_format.h"

namespace qvapkg::tool {

// Why a file of size bytes, more than kLargestPackageFile, is no package.
std::string PackageTooLargeReason(std::uintmax_t size);

// False, with a message naming the file, when it is missing, a folder or
// not a regular file (reading a FIFO or a device could wait forever or
// never end); otherwise its size, read before anything of it is.
bool CheckPackageFile(const std::filesystem::path& file, std::uintmax_t& size, std::string& error);

// Reads a package file whole.  False, with a message naming the file, when
// CheckPackageFile refuses it, when it is larger than the library reads
// (which is said before reading any of it), or when it cannot be read.
bool ReadPackageFile(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                     std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_UTIL_PACKAGE_FILE_H_
