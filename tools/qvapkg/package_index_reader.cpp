/*
 * Reads the header and index of a package and records what is wrong with them. ReadIndex does the
 * work over a PackagePrefix, so one loop serves both bytes in memory and a file read piece by
 * piece. A malformed package still counts as read, with its faults listed in problems; false is
 * kept for a file that cannot be read. ReadWholePackage is stricter and also fails when the
 * markers are not right.
 */
#include "qvapkg/package_index_reader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "qvapkg/entry_path.h"
#include "util/package_file.h"

namespace qvapkg::tool {
namespace {

using Step = PackageIndexWalker::Step;

// Two digits at least, so 10 gives "0x0a"; the longest result is four characters and a NUL.
std::string Hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

std::string EntryLabel(const IndexEntry& entry) {
  return "entry " + std::to_string(entry.number) + " \"" +
         DisplayName(entry.name) + "\"";
}

const char* MissingField(IndexBreak field) {
  switch (field) {
    case IndexBreak::kNameLength:
      return "its name length";
    case IndexBreak::kName:
      return "its name";
    case IndexBreak::kOffsetAndLength:
    case IndexBreak::kNone:
      break;
  }
  return "its offset and length";
}

// The first bytes of a package: all of it when it is in memory, or as much
// of a file as has been read.  More() makes at least count bytes available,
// or fails.
class PackagePrefix {
 public:
  virtual ~PackagePrefix() = default;
  // The pointer holds only until the next More, which may move the bytes.
  virtual const std::uint8_t* data() const = 0;
  virtual std::uint64_t available() const = 0;
  virtual bool More(std::uint64_t count) = 0;
};

class BytesInMemory : public PackagePrefix {
 public:
  BytesInMemory(const std::uint8_t* data, std::uint64_t size)
      : data_(data), size_(size) {}
  const std::uint8_t* data() const override { return data_; }
  std::uint64_t available() const override { return size_; }
  // All the bytes are there from the start, so this can only confirm a count or refuse one past
  // the end.
  bool More(std::uint64_t count) override { return count <= size_; }

 private:
  const std::uint8_t* data_;
  std::uint64_t size_;
};

class BytesOfFile : public PackagePrefix {
 public:
  BytesOfFile(std::ifstream& in, std::uint64_t size) : in_(in), size_(size) {}
  const std::uint8_t* data() const override { return bytes_.data(); }
  std::uint64_t available() const override { return bytes_.size(); }
  // Reads on from where the last call stopped, so nothing else may read from in_. With 1000 bytes
  // held and 1010 asked for, the target is 1500, or 1200 if the file ends there. A count past
  // size_ fails before any read.
  bool More(std::uint64_t count) override {
    if (count > size_) return false;
    // Growing by at least half keeps the reads of a large index linear.
    const std::uint64_t target = std::min<std::uint64_t>(
        size_, std::max<std::uint64_t>(count, bytes_.size() + bytes_.size() / 2));
    const std::size_t old_size = bytes_.size();
    bytes_.resize(static_cast<std::size_t>(target));
    in_.read(reinterpret_cast<char*>(bytes_.data() + old_size),
             static_cast<std::streamsize>(target - old_size));
    if (static_cast<std::uint64_t>(in_.gcount()) != target - old_size) {
      // Drops the unread tail, so that available() counts only bytes that came from the file.
      bytes_.resize(old_size);
      return false;
    }
    return true;
  }

 private:
  std::ifstream& in_;
  std::uint64_t size_;
  std::vector<std::uint8_t> bytes_;
};

// False when the prefix could not be read (a file that shrank or failed).
bool ReadIndex(PackagePrefix& prefix, std::uint64_t size, PackageIndex& index) {
  index.file_size = size;
  // This return and the next two give true, since the fault lies in the package and not in reading
  // it. They leave entries empty.
  if (size > kLargestPackageFile) {
    index.problems.push_back({ProblemKind::kTooLarge, 0, PackageTooLargeReason(size)});
    return true;
  }
  if (size < kPackageHeaderSize) {
    index.problems.push_back(
        {ProblemKind::kTooShort, 0,
         "the file holds " + std::to_string(size) +
             " bytes, fewer than the 18 of a package header"});
    return true;
  }
  if (!prefix.More(kPackageHeaderSize)) return false;
  PackageHeader& header = index.header;
  ReadPackageHeader(prefix.data(), prefix.available(), header);
  index.has_header = true;
  if (!index.markers_ok()) {
    index.problems.push_back(
        {ProblemKind::kWrongMarkers, 0,
         "not a package: the markers are " + Hex(header.sig) + " and " +
             Hex(header.sig2) + " where a package has 0xbe and 0xed"});
    return true;
  }

  PackageIndexWalker walker(header, size);
  // Maps a name to the position in index.entries of the entry that now holds it. Skipped entries
  // are not put in, so a later one with a bad range does not displace an earlier good one.
  std::map<std::string, std::size_t> stored_by_name;
  for (;;) {
    PackageIndexEntry read;
    const Step step = walker.Next(prefix.data(), prefix.available(), read);
    if (step == Step::kNeedMoreBytes) {
      // The next pass asks for data() and available() afresh, as it must once the prefix has
      // grown.
      if (!prefix.More(walker.needed())) return false;
      continue;
    }
    if (step == Step::kEnd) break;
    if (step == Step::kBroken) {
      // The count of whole entries is also the number of the broken one, as numbers start at 0:
      // with 5 promised and the file ending inside the third, i is 2 and the library reads 2.
      const std::uint32_t i = walker.entries_read();
      index.problems.push_back(
          {ProblemKind::kTruncatedIndex, i,
           "the index ends inside entry " + std::to_string(i) + " (" +
               MissingField(walker.broken_at()) +
               " lies past the end of the file); the header " + "promises " +
               std::to_string(header.file_cnt) + " entries, the library reads " +
               std::to_string(i)});
      break;
    }

    IndexEntry entry;
    entry.number = read.number;
    entry.name = std::string(read.name);
    entry.offset = read.offset;
    entry.length = read.length;
    const std::uint32_t i = entry.number;
    // The two name checks add problems but leave the fate alone: an entry with a bad name is still
    // kStored when its range is good.
    if (entry.name.find('\0') != std::string::npos) {
      index.problems.push_back(
          {ProblemKind::kNameWithNul, i,
           EntryLabel(entry) + ": the name holds a NUL byte; no request " +
               "path can name it"});
    }
    std::string reason;
    if (!IsPlainEntryName(entry.name, &reason)) {
      index.problems.push_back(
          {ProblemKind::kUnsafeName, i,
           EntryLabel(entry) + ": " + reason + "; serve does not answer " +
               "it and extract does not write it"});
    }
    if (!read.inside) {
      entry.fate = EntryFate::kSkipped;
      index.problems.push_back(
          {ProblemKind::kRangeOutsideFile, i,
           EntryLabel(entry) + ": its range " + std::to_string(entry.offset) +
               "+" + std::to_string(entry.length) + " ends past the end " +
               "of the file (" + std::to_string(size) +
               " bytes); the library skips it"});
    } else {
      // entries.size() is the position this entry gets from the push_back below. For the names a,
      // b, a, entry 2 finds position 0, marks that entry kReplaced and points the map at 2; one
      // more a would then replace entry 2, not entry 0.
      auto [found, inserted] =
          stored_by_name.try_emplace(entry.name, index.entries.size());
      if (!inserted) {
        IndexEntry& earlier = index.entries[found->second];
        earlier.fate = EntryFate::kReplaced;
        index.problems.push_back(
            {ProblemKind::kDuplicateName, i,
             EntryLabel(entry) + " replaces entry " +
                 std::to_string(earlier.number) + " of the same name"});
        found->second = index.entries.size();
      }
    }
    // Skipped entries are added too, which keeps index order. The move empties entry, so messages
    // that use its name have to be built before this.
    index.entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

PackageIndex ReadPackageIndex(const std::uint8_t* data, std::uint64_t size) {
  PackageIndex index;
  BytesInMemory bytes(data, size);
  ReadIndex(bytes, size, index);
  return index;
}

// Reads the file in steps as the index needs them, not whole. index is reset first, so old results
// do not survive a failure. Wrong markers still give true here: the caller has to look at
// markers_ok or problems.
bool ReadPackageIndexOfFile(const std::string& file, PackageIndex& index,
                            std::string& error) {
  index = PackageIndex();
  std::uintmax_t size = 0;
  if (!CheckPackageFile(file, size, error)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot open it for reading";
    return false;
  }
  BytesOfFile bytes(in, size);
  if (!ReadIndex(bytes, size, index)) {
    error = file + ": cannot read it";
    return false;
  }
  return true;
}

bool ReadWholePackage(const std::string& file, std::vector<std::uint8_t>& bytes,
                      PackageIndex& index, std::string& error) {
  if (!ReadPackageFile(file, bytes, error)) return false;
  index = ReadPackageIndex(bytes.data(), bytes.size());
  // Covers a file that is too short, too large or wrongly marked. Each of these has put one
  // problem in the list, so front() exists. Other faults, such as a truncated index, pass and stay
  // in problems for the caller.
  if (!index.markers_ok()) {
    error = file + ": " + index.problems.front().message;
    return false;
  }
  return true;
}

const char* ProblemKindName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kTooShort:
      return "too-short";
    case ProblemKind::kTooLarge:
      return "too-large";
    case ProblemKind::kWrongMarkers:
      return "wrong-markers";
    case ProblemKind::kTruncatedIndex:
      return "truncated-index";
    case ProblemKind::kRangeOutsideFile:
      return "range-outside-file";
    case ProblemKind::kDuplicateName:
      return "duplicate-name";
    case ProblemKind::kNameWithNul:
      return "name-with-nul";
    case ProblemKind::kUnsafeName:
      return "unsafe-name";
  }
  // Reached only by a value outside the enum, since each kind returns above.
  return "unknown";
}

}  // namespace qvapkg::tool
