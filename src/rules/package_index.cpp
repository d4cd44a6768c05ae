/*
 * Decodes the big-endian header and steps through the index entries that follow it. A caller reads
 * the header first, builds a walker from it and calls Next until it reports the end or a break.
 * Between calls the walker keeps its position and entry number, which advance only once an entry
 * is complete.
 */
#include "rules/package_index.h"

namespace qvapkg {
namespace {

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

}  // namespace

bool ReadPackageHeader(const std::uint8_t* data, std::uint64_t size,
                       PackageHeader& header) {
  if (data == nullptr || size < kPackageHeaderSize) return false;
  header.sig = data[kFirstMarkerOffset];
  header.edition = ReadBigEndian32(data + kEditionOffset);
  header.head_len = ReadBigEndian32(data + kHeadLenOffset);
  header.body_len = ReadBigEndian32(data + kBodyLenOffset);
  header.sig2 = data[kSecondMarkerOffset];
  header.file_cnt = ReadBigEndian32(data + kFileCountOffset);
  return true;
}

// A header with wrong markers counts as having no entries, so the first Next reports the end.
PackageIndexWalker::PackageIndexWalker(const PackageHeader& header,
                                       std::uint64_t package_size)
    : file_cnt_(header.HasMarkers() ? header.file_cnt : 0),
      package_size_(package_size) {}

PackageIndexWalker::Step PackageIndexWalker::Next(const std::uint8_t* bytes,
                                                  std::uint64_t available,
                                                  PackageIndexEntry& entry) {
  if (broken_at_ != IndexBreak::kNone) return Step::kBroken;
  // The position test also keeps the subtraction below from wrapping when the package is shorter
  // than its header.
  if (next_number_ >= file_cnt_ || position_ > package_size_) return Step::kEnd;
  if (available > package_size_) available = package_size_;

  // Each field must fit the package, or the index is broken there, and the
  // bytes given, or the caller is asked for more; nothing moves until the
  // whole entry is at hand, so the step can be repeated.
  const std::uint64_t left = package_size_ - position_;
  // The end is counted from position_. The package limit is tested before the bytes at hand, so
  // needed_ stays within the package.
  auto check = [&](std::uint64_t end, IndexBreak field) {
    if (end > left) {
      broken_at_ = field;
      return Step::kBroken;
    }
    if (position_ + end > available) {
      needed_ = position_ + end;
      return Step::kNeedMoreBytes;
    }
    return Step::kEntry;
  };
  if (Step step = check(4, IndexBreak::kNameLength); step != Step::kEntry) {
    return step;
  }
  const std::uint32_t name_length = ReadBigEndian32(bytes + position_);
  // Widened before it is used in sums: a length of 0xFFFFFFFF gives 4294967299, where 32 bits
  // would wrap to 3.
  const std::uint64_t name_end = 4 + std::uint64_t{name_length};
  if (Step step = check(name_end, IndexBreak::kName); step != Step::kEntry) {
    return step;
  }
  if (Step step = check(name_end + 8, IndexBreak::kOffsetAndLength);
      step != Step::kEntry) {
    return step;
  }

  // For a 5-byte name at position 18, name_end is 9: the offset is read at 27, the length at 31,
  // and the next entry begins at 35.
  const std::uint8_t* at = bytes + position_;
  entry.number = next_number_;
  entry.name = std::string_view(reinterpret_cast<const char*>(at + 4), name_length);
  entry.offset = ReadBigEndian32(at + name_end);
  entry.length = ReadBigEndian32(at + name_end + 4);
  entry.inside =
      std::uint64_t{entry.offset} + entry.length <= package_size_;
  position_ += name_end + 8;
  ++next_number_;
  return Step::kEntry;
}

}  // namespace qvapkg
