// The index of a package file as the library's parser sees it, with every
// entry it would skip or replace and every fault that makes it read less,
// each told in a sentence for a person.  The fates come from the rules'
// one index reader (rules/index_reader.h).
#ifndef QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_INDEX_READER_H_
#define QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_INDEX_READER_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/index_reader.h"
#include "util/display_name.h"

namespace qvapkg::tool {

enum class ProblemKind {
  kTooShort,          // shorter than the 18-byte header
  kTooLarge,          // 4 GiB or more: the library does not read it at all
  kWrongMarkers,      // sig or sig2 wrong: the library stores nothing
  kTruncatedIndex,    // file_cnt promises more entries than the file holds
  kRangeOutsideFile,  // entry skipped
  kDuplicateName,     // an earlier entry of the name is replaced
  kNameWithNul,       // stored, but the name cannot be passed as a C text
  kUnsafeName,        // an empty, "." or ".." component: no tool writes it
};

struct IndexProblem {
  ProblemKind kind;
  std::uint32_t entry = 0;  // the entry concerned, where there is one
  std::string message;      // one sentence for a person
};

struct PackageIndex {
  std::uint64_t file_size = 0;
  bool has_header = false;  // false when the file is too short or too large
  PackageHeader header;
  std::vector<IndexEntry> entries;  // every entry read, in index order
  std::vector<IndexProblem> problems;

  bool markers_ok() const { return has_header && header.HasMarkers(); }
};

// Reads the header and the index of a package held whole in memory, the way
// the library's parser does: the same stops, the same skips, the last entry
// of a name winning.
PackageIndex ReadPackageIndex(const std::uint8_t* data, std::uint64_t size);

// The same for a package file, of which only the header and the index are
// read: a file of 4 GiB or more is reported as too large without reading
// it.  False, with a message naming the file, when it is missing, not a
// regular file, or cannot be read.
bool ReadPackageIndexOfFile(const std::filesystem::path& file, PackageIndex& index,
                            std::string& error);

// Reads a package file whole (see ReadPackageFile) and its index.  False,
// with a message naming the file, also when the library would store nothing
// of it: too short for a header, or wrong markers.
bool ReadWholePackage(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                      PackageIndex& index, std::string& error);

// Short stable names of the problem kinds ("range-outside-file"), for
// output that programs read.
const char* ProblemKindName(ProblemKind kind);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_INDEX_READER_H_
