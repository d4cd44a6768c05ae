// The qvapkg package file: an 18-byte big-endian header (0xBE, edition,
// index length, contents length, 0xED, entry count), the index (name length,
// name, content offset, content length per entry) and the contents end to end.
#ifndef QVAPKG_TOOLS_COMPILER_PACKAGE_WRITER_H_
#define QVAPKG_TOOLS_COMPILER_PACKAGE_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qvapkg::compiler {

// Virtual path ("/app-config.json") to content, in the order written.
using PackageEntries = std::map<std::string, std::string>;

inline constexpr std::uint32_t kPackageEdition = 1;

// False, with a message in error, when the package would not fit the
// format's 32-bit offsets.
bool SerializePackage(const PackageEntries& entries,
                      std::vector<std::uint8_t>& out, std::string& error);

// Writes the package next to path and renames it into place, so that a
// reader never sees half a file.
bool WritePackageFile(const std::filesystem::path& path,
                      const PackageEntries& entries, std::string& error);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_PACKAGE_WRITER_H_
