// Reading the header and the index of a qvapkg package (package_format.h).
// This is the one reader of them: the library's parser and the tool's list,
// extract and serve walk packages through it.
#ifndef QVAPKG_RULES_PACKAGE_INDEX_H_
#define QVAPKG_RULES_PACKAGE_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rules/package_format.h"

namespace qvapkg {

// The header fields in file order.  Only the markers and the entry count
// mean anything to a reader; the rest is carried for display.
struct PackageHeader {
  std::uint8_t sig = 0;
  std::uint32_t edition = 0;
  std::uint32_t head_len = 0;
  std::uint32_t body_len = 0;
  std::uint8_t sig2 = 0;
  std::uint32_t file_cnt = 0;

  bool HasMarkers() const {
    return sig == kPackageFirstMarker && sig2 == kPackageSecondMarker;
  }
};

// Reads the header from the first bytes of a package.  False when fewer than
// kPackageHeaderSize bytes are given.
bool ReadPackageHeader(const std::uint8_t* data, std::uint64_t size,
                       PackageHeader& header);

// One index entry as the index holds it.
struct PackageIndexEntry {
  std::uint32_t number = 0;  // position in the index, from 0
  std::string_view name;     // raw bytes; points into the bytes walked
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  // Whether [offset, offset + length) lies inside the package, the sum taken
  // without wrap-around; an entry outside it is skipped by the library.
  bool inside = false;
};

// The field of the entry where an index that promises more entries than the
// package holds breaks off.
enum class IndexBreak { kNone, kNameLength, kName, kOffsetAndLength };

// Walks the index of a package with sound markers in one forward pass, one
// entry per call, reading nothing outside the bytes it is given.  The bytes
// may be a prefix of the package: a step that needs bytes beyond the prefix
// but inside the package asks for more and can be repeated with a longer
// prefix, so that a reader of a large file holds only its index in memory.
class PackageIndexWalker {
 public:
  enum class Step {
    kEntry,          // entry is filled in
    kEnd,            // all file_cnt entries have been read
    kBroken,         // the index ends early; see broken_at()
    kNeedMoreBytes,  // the step needs the first needed() bytes
  };

  PackageIndexWalker(const PackageHeader& header, std::uint64_t package_size);

  // bytes holds the first `available` bytes of the package.
  Step Next(const std::uint8_t* bytes, std::uint64_t available,
            PackageIndexEntry& entry);

  IndexBreak broken_at() const { return broken_at_; }
  std::uint64_t needed() const { return needed_; }
  // Entries read so far: the entry count of an index that broke off.
  std::uint32_t entries_read() const { return next_number_; }

 private:
  std::uint32_t file_cnt_;
  std::uint64_t package_size_;
  std::uint64_t position_ = kPackageHeaderSize;
  std::uint32_t next_number_ = 0;
  IndexBreak broken_at_ = IndexBreak::kNone;
  std::uint64_t needed_ = 0;
};

}  // namespace qvapkg

#endif  // QVAPKG_RULES_PACKAGE_INDEX_H_
