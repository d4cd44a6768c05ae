// What becomes of each entry of a package's index: the one driver of the
// index walker (package_index.h) that the library's parser and the tool's
// list, extract, serve and export share, so that both see the same stops,
// the same skips and the same winner among entries of one name.
#ifndef QVAPKG_RULES_INDEX_READER_H_
#define QVAPKG_RULES_INDEX_READER_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rules/package_index.h"

namespace qvapkg {

enum class EntryFate {
  kStored,    // the library keeps this entry's content under its name
  kReplaced,  // a later entry of the same name takes its place
  kSkipped,   // its range lies outside the package; the library drops it
};

struct IndexEntry {
  std::uint32_t number = 0;  // position in the index, from 0
  std::string name;          // raw bytes, as the index holds them
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  EntryFate fate = EntryFate::kStored;
  // The number of the earlier entry of the same name that this one
  // replaces, when replaces_earlier is set.
  bool replaces_earlier = false;
  std::uint32_t replaced = 0;
};

// Where an index is read from: the first bytes of a package, all of it when
// it is in memory, or as much of a file as has been read.
class PackagePrefix {
 public:
  virtual ~PackagePrefix() = default;

  // At least count bytes from the start of the package (count never exceeds
  // the package size given to ReadIndex); fewer, or none, when they cannot
  // be read.  Good until the next call.
  virtual std::span<const std::uint8_t> Prefix(std::uint64_t count) = 0;
};

// Everything ReadIndex learns of a package.
struct IndexReading {
  std::uint64_t size = 0;
  bool too_large = false;   // size above kLargestPackageFile: nothing read
  bool too_short = false;   // shorter than the header: nothing read
  bool has_header = false;  // header holds what the package begins with
  PackageHeader header;
  std::vector<IndexEntry> entries;  // every entry read, in index order
  // Where an index that promises more entries than the package holds
  // breaks off (kNone when it does not); entries holds those before it.
  IndexBreak broken_at = IndexBreak::kNone;

  bool markers_ok() const { return has_header && header.HasMarkers(); }
};

// Reads the header and the index of a package of size bytes, deciding each
// entry's fate: skipped when its range ends past the package, otherwise
// stored, until a later entry of the same name replaces it, so the last
// entry of a name wins.  A package with wrong markers yields the header and
// no entry.  False when the prefix could not be read (a file that shrank or
// failed); reading then holds what was read before.
bool ReadIndex(PackagePrefix& prefix, std::uint64_t size, IndexReading& reading);

// The same for a package held whole in memory.
IndexReading ReadIndex(const std::uint8_t* data, std::uint64_t size);

}  // namespace qvapkg

#endif  // QVAPKG_RULES_INDEX_READER_H_
