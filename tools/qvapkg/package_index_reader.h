// The index of a package file as the library's parser sees it, with every
// entry it would skip or replace and every fault that makes it read less.
#ifndef QVAPKG_TOOLS_PACKAGE_INDEX_READER_H_
#define QVAPKG_TOOLS_PACKAGE_INDEX_READER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qvapkg::tool {

struct PackageHeader {
  std::uint8_t sig = 0;
  std::uint32_t edition = 0;
  std::uint32_t head_len = 0;
  std::uint32_t body_len = 0;
  std::uint8_t sig2 = 0;
  std::uint32_t file_cnt = 0;
};

enum class EntryFate {
  kStored,    // the library keeps this entry's content under its name
  kReplaced,  // a later entry of the same name takes its place
  kSkipped,   // its range lies outside the file; the library drops it
};

struct IndexEntry {
  std::uint32_t number = 0;  // position in the index, from 0
  std::string name;          // raw bytes, as the index holds them
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  EntryFate fate = EntryFate::kStored;
};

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

  bool markers_ok() const {
    return has_header && header.sig == 0xBE && header.sig2 == 0xED;
  }
};

// Reads the header and the index the way the library's parser does: the
// same stops, the same skips, the last entry of a name winning.
PackageIndex ReadPackageIndex(const std::uint8_t* data, std::uint64_t size);

// The name with control bytes, backslashes and quotes written as escapes,
// safe to print on a terminal.
std::string DisplayName(const std::string& name);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_INDEX_READER_H_
