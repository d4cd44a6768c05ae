/*
 * Turns a package's header and index into a list of entries, each with its fate. The first
 * ReadIndex drives the index walker over whatever bytes a PackagePrefix supplies, fetching a
 * longer prefix when the walker asks for one. The second wraps a buffer as such a prefix and runs
 * the same loop, so both settle duplicates and ranges alike.
 */
#include "rules/index_reader.h"

#include <map>
#include <string_view>
#include <utility>

namespace qvapkg {
namespace {

// Hands out the whole buffer whatever count is asked for, so the walker has no cause to ask for
// more.
class BytesInMemory final : public PackagePrefix {
 public:
  BytesInMemory(const std::uint8_t* data, std::uint64_t size)
      : data_(data), size_(size) {}
  std::span<const std::uint8_t> Prefix(std::uint64_t) override {
    if (data_ == nullptr) return {};
    return {data_, static_cast<std::size_t>(size_)};
  }

 private:
  const std::uint8_t* data_;
  std::uint64_t size_;
};

}  // namespace

bool ReadIndex(PackagePrefix& prefix, std::uint64_t size, IndexReading& reading) {
  reading = IndexReading();
  reading.size = size;
  if (size > kLargestPackageFile) {
    reading.too_large = true;
    return true;
  }
  if (size < kPackageHeaderSize) {
    reading.too_short = true;
    return true;
  }
  std::span<const std::uint8_t> bytes = prefix.Prefix(kPackageHeaderSize);
  if (!ReadPackageHeader(bytes.data(), bytes.size(), reading.header)) return false;
  reading.has_header = true;
  if (!reading.header.HasMarkers()) return true;

  using Step = PackageIndexWalker::Step;
  PackageIndexWalker walker(reading.header, size);
  // Maps a name to the position in reading.entries of its present winner. Skipped entries stay out
  // of it, so they cannot replace a good entry.
  std::map<std::string, std::size_t, std::less<>> stored_by_name;
  for (;;) {
    PackageIndexEntry read;
    const Step step = walker.Next(bytes.data(), bytes.size(), read);
    if (step == Step::kNeedMoreBytes) {
      bytes = prefix.Prefix(walker.needed());
      if (bytes.size() < walker.needed()) return false;
      continue;
    }
    if (step == Step::kEnd) return true;
    if (step == Step::kBroken) {
      reading.broken_at = walker.broken_at();
      return true;
    }

    IndexEntry entry;
    entry.number = read.number;
    // The name is copied because read.name points into bytes, which the next Prefix call may
    // invalidate.
    entry.name = std::string(read.name);
    entry.offset = read.offset;
    entry.length = read.length;
    if (!read.inside) {
      entry.fate = EntryFate::kSkipped;
    } else {
      auto [found, inserted] =
          stored_by_name.try_emplace(entry.name, reading.entries.size());
      // With one name at entries 0, 2 and 5, entry 2 replaces 0 and entry 5 replaces 2, not 0.
      if (!inserted) {
        IndexEntry& earlier = reading.entries[found->second];
        earlier.fate = EntryFate::kReplaced;
        entry.replaces_earlier = true;
        entry.replaced = earlier.number;
        found->second = reading.entries.size();
      }
    }
    reading.entries.push_back(std::move(entry));
  }
}

IndexReading ReadIndex(const std::uint8_t* data, std::uint64_t size) {
  IndexReading reading;
  BytesInMemory bytes(data, size);
  ReadIndex(bytes, size, reading);
  return reading;
}

}  // namespace qvapkg
