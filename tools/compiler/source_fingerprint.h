// What a source folder looks like on disk, cheap to take again and compare,
// so that a watching server notices a saved change by polling.
#ifndef QVAPKG_TOOLS_COMPILER_SOURCE_FINGERPRINT_H_
#define QVAPKG_TOOLS_COMPILER_SOURCE_FINGERPRINT_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qvapkg::compiler {

struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified;
  bool operator==(const FileStamp&) const = default;
};

// Relative path to stamp, for the files that ReadSourceTree reads.  A folder
// that cannot be read gives an empty fingerprint.
using SourceFingerprint = std::map<std::string, FileStamp>;

// Folders in leave_out (the package folder builds are installed into) are
// not looked into.
SourceFingerprint TakeSourceFingerprint(
    const std::filesystem::path& root,
    const std::vector<std::filesystem::path>& leave_out = {});

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_SOURCE_FINGERPRINT_H_
