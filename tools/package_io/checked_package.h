// A package file read once and checked before it is used, so that what was
// checked is exactly what gets used: the bytes are kept, never read again
// from a file that may have changed meanwhile.
#ifndef QVAPKG_TOOLS_PACKAGE_IO_CHECKED_PACKAGE_H_
#define QVAPKG_TOOLS_PACKAGE_IO_CHECKED_PACKAGE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "package_io/package_index_reader.h"

namespace qvapkg::tool {

// A package file as read and checked.
struct CheckedPackage {
  std::vector<std::uint8_t> bytes;
  PackageIndex index;  // of these bytes
};

enum class PackageCheck {
  kTaken,        // a package, signed by the key when one was given
  kNotAPackage,  // missing, unreadable, too large, or no package
  kNotSigned,    // a package, but FILE.sig is no signature of it by the key
};

// Reads file whole (a file larger than the library reads is refused before
// any of it is read), checks that it is a package and, when
// public_key_file is not empty, that FILE.sig is a signature of exactly
// these bytes by that key.  Anything but kTaken comes with a message naming
// the file, and leaves package as it was.
PackageCheck ReadCheckedPackage(const std::filesystem::path& file,
                                const std::filesystem::path& public_key_file,
                                CheckedPackage& package, std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_IO_CHECKED_PACKAGE_H_
