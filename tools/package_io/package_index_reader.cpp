/*
 * Turns the raw reading made by ReadIndex into a PackageIndex whose problems are told in
 * sentences. Bytes in memory go to ReadIndex directly, while a file goes through BytesOfFile,
 * which loads only as much of its front as is asked for. Both ways end in Described, so the same
 * fault is worded alike. ReadWholePackage loads the file first and then takes the memory way; it
 * turns wrong markers into a failure, where ReadPackageIndexOfFile only lists them as a problem.
 */
#include "package_io/package_index_reader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <span>
#include <utility>

#include "rules/entry_names.h"
#include "util/package_file.h"
#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace {

std::string Hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

std::string EntryLabel(const IndexEntry& entry) {
  return "entry " + std::to_string(entry.number) + " \"" +
         DisplayName(entry.name) + "\"";
}

// kNone shares the last text only to complete the switch; DescribeProblems asks only when the
// index did break.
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

// Keeps the bytes it has read, so a longer request reads only what is new.
class BytesOfFile final : public PackagePrefix {
 public:
  BytesOfFile(std::ifstream& in, std::uint64_t size) : in_(in), size_(size) {}
  // The span may hold more than count bytes, or fewer at the end of the file or after a failed
  // read. A later call that grows bytes_ may move them, so an earlier span must not be used after
  // it.
  std::span<const std::uint8_t> Prefix(std::uint64_t count) override {
    if (count > bytes_.size()) More(count);
    return bytes_;
  }

 private:
  // With 1000 bytes held and 1001 asked for, target is 1500, or size_ if that is smaller.
  void More(std::uint64_t count) {
    // Growing by at least half keeps the reads of a large index linear.
    const std::uint64_t target = std::min<std::uint64_t>(
        size_, std::max<std::uint64_t>(count, bytes_.size() + bytes_.size() / 2));
    const std::size_t old_size = bytes_.size();
    bytes_.resize(static_cast<std::size_t>(target));
    in_.read(reinterpret_cast<char*>(bytes_.data() + old_size),
             static_cast<std::streamsize>(target - old_size));
    // A short read drops the whole new part, since its tail would be zeros from resize and not
    // file content.
    if (static_cast<std::uint64_t>(in_.gcount()) != target - old_size) {
      bytes_.resize(old_size);
    }
  }

  std::ifstream& in_;
  std::uint64_t size_;
  std::vector<std::uint8_t> bytes_;
};

// Tells the problems of what was read, in the order the entries come.
void DescribeProblems(const IndexReading& reading, PackageIndex& index) {
  const std::uint64_t size = reading.size;
  // Each of the first three faults returns at once and so stands alone in problems;
  // ReadWholePackage counts on that when it shows the front one.
  if (reading.too_large) {
    index.problems.push_back({ProblemKind::kTooLarge, 0, PackageTooLargeReason(size)});
    return;
  }
  if (reading.too_short) {
    index.problems.push_back(
        {ProblemKind::kTooShort, 0,
         "the file holds " + std::to_string(size) + " bytes, fewer than the " +
             std::to_string(kPackageHeaderSize) + " of a package header"});
    return;
  }
  const PackageHeader& header = reading.header;
  if (reading.has_header && !reading.markers_ok()) {
    index.problems.push_back(
        {ProblemKind::kWrongMarkers, 0,
         "not a package: the markers are " + Hex(header.sig) + " and " +
             Hex(header.sig2) + " where a package has " +
             Hex(kPackageFirstMarker) + " and " + Hex(kPackageSecondMarker)});
    return;
  }
  for (const IndexEntry& entry : reading.entries) {
    const std::uint32_t i = entry.number;
    if (entry.name.find('\0') != std::string::npos) {
      index.problems.push_back(
          {ProblemKind::kNameWithNul, i,
           EntryLabel(entry) + ": the name holds a NUL byte; no request " +
               "path can name it"});
    }
    std::string reason;
    // Independent of the NUL test above and the range test below, so one entry can appear in
    // problems several times.
    if (!IsPlainEntryName(entry.name, &reason)) {
      index.problems.push_back(
          {ProblemKind::kUnsafeName, i,
           EntryLabel(entry) + ": " + reason + "; serve does not answer " +
               "it and extract does not write it"});
    }
    if (entry.fate == EntryFate::kSkipped) {
      index.problems.push_back(
          {ProblemKind::kRangeOutsideFile, i,
           EntryLabel(entry) + ": its range " + std::to_string(entry.offset) +
               "+" + std::to_string(entry.length) + " ends past the end " +
               "of the file (" + std::to_string(size) +
               " bytes); the library skips it"});
    } else if (entry.replaces_earlier) {
      index.problems.push_back(
          {ProblemKind::kDuplicateName, i,
           EntryLabel(entry) + " replaces entry " +
               std::to_string(entry.replaced) + " of the same name"});
    }
  }
  if (reading.broken_at != IndexBreak::kNone) {
    // Entries count from 0, so the number read is also the number of the broken one: with 3 of 5
    // promised entries read, the index ends inside entry 3.
    const std::uint32_t i = static_cast<std::uint32_t>(reading.entries.size());
    index.problems.push_back(
        {ProblemKind::kTruncatedIndex, i,
         "the index ends inside entry " + std::to_string(i) + " (" +
             MissingField(reading.broken_at) +
             " lies past the end of the file); the header " + "promises " +
             std::to_string(header.file_cnt) + " entries, the library reads " +
             std::to_string(i)});
  }
}

PackageIndex Described(IndexReading reading) {
  PackageIndex index;
  // Has to come before the move below, which takes the entries out of reading.
  DescribeProblems(reading, index);
  index.file_size = reading.size;
  index.has_header = reading.has_header;
  index.header = reading.header;
  index.entries = std::move(reading.entries);
  return index;
}

}  // namespace

PackageIndex ReadPackageIndex(const std::uint8_t* data, std::uint64_t size) {
  return Described(ReadIndex(data, size));
}

bool ReadPackageIndexOfFile(const std::filesystem::path& file, PackageIndex& index,
                            std::string& error) {
  // Cleared first, so a failure leaves an empty index and not that of an earlier file.
  index = PackageIndex();
  std::uintmax_t size = 0;
  if (!CheckPackageFile(file, size, error)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = NativePathText(file) + ": cannot open it for reading";
    return false;
  }
  BytesOfFile bytes(in, size);
  IndexReading reading;
  if (!ReadIndex(bytes, size, reading)) {
    error = NativePathText(file) + ": cannot read it";
    return false;
  }
  index = Described(std::move(reading));
  return true;
}

bool ReadWholePackage(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                      PackageIndex& index, std::string& error) {
  if (!ReadPackageFile(file, bytes, error)) return false;
  index = ReadPackageIndex(bytes.data(), bytes.size());
  // A truncated index or unsafe names still pass here. On failure bytes and index are already
  // overwritten, so a caller that must keep its old values reads into locals, as
  // ReadCheckedPackage does.
  if (!index.markers_ok()) {
    error = NativePathText(file) + ": " + index.problems.front().message;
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
  // Reached only by a value outside the enum; with no default label, compilers can warn when a new
  // kind lacks its name.
  return "unknown";
}

}  // namespace qvapkg::tool
