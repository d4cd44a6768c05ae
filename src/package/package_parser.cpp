#include "package/package_parser.h"

#include <cstring>
#include <string>
#include <vector>

#include "package/debug_print.h"

namespace qvapkg {
namespace {

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// The diagnostic lines print 32-bit fields with %d, so that a value of 2^31
// and more shows as negative: readers of the lines compare them as printed.
int AsSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

class MemorySource final : public PackageSource {
 public:
  explicit MemorySource(const std::uint8_t* data) : data_(data) {}
  bool Read(std::uint64_t offset, std::uint8_t* out,
            std::size_t count) override {
    if (count > 0) std::memcpy(out, data_ + offset, count);
    return true;
  }
  bool ReadEntry(std::uint64_t offset, std::size_t count,
                 Bytes& out) override {
    out.assign(data_ + offset, data_ + offset + count);
    return true;
  }

 private:
  const std::uint8_t* data_;
};

struct IndexEntry {
  std::string name;
  std::uint32_t offset;
  std::uint32_t length;
};

// Walks the header and the index, writing their diagnostic lines, and
// returns the entries whose range lies inside the package.  False when a
// read fails.
bool WalkIndex(PackageSource& source, std::uint32_t length,
               std::vector<IndexEntry>& entries) {
  std::uint8_t header[kPackageHeaderSize];
  if (!source.Read(0, header, sizeof header)) return false;
  const std::uint8_t sig = header[0];
  const std::uint32_t edition = ReadBigEndian32(header + 1);
  const std::uint32_t head_len = ReadBigEndian32(header + 5);
  const std::uint32_t body_len = ReadBigEndian32(header + 9);
  const std::uint8_t sig2 = header[13];
  const std::uint32_t file_cnt = ReadBigEndian32(header + 14);
  DebugPrint(
      "sig:0x%02x, edition:0x%02x, head_len:%d, body_len=%d, sig2=0x%02x, "
      "file_cnt=%d\n",
      sig, AsSigned(edition), AsSigned(head_len), AsSigned(body_len), sig2,
      AsSigned(file_cnt));
  if (sig != kPackageFirstMarker || sig2 != kPackageSecondMarker) return true;

  std::uint64_t position = kPackageHeaderSize;
  auto remaining = [&] { return std::uint64_t{length} - position; };
  std::uint8_t field[8];
  for (std::uint32_t i = 0; i < file_cnt; ++i) {
    if (remaining() < 4) return true;
    if (!source.Read(position, field, 4)) return false;
    const std::uint32_t file_name_len = ReadBigEndian32(field);
    position += 4;
    if (remaining() < file_name_len) return true;
    std::string name(file_name_len, '\0');
    if (!source.Read(position, reinterpret_cast<std::uint8_t*>(name.data()),
                     file_name_len)) {
      return false;
    }
    position += file_name_len;
    if (remaining() < 8) return true;
    if (!source.Read(position, field, 8)) return false;
    const std::uint32_t file_content_offset = ReadBigEndian32(field);
    const std::uint32_t file_content_length = ReadBigEndian32(field + 4);
    position += 8;
    DebugPrint(
        "file(%d):file_name_len(%d), file_content_offset(%d), "
        "file_content_length(%d), name:%s\n",
        AsSigned(i), AsSigned(file_name_len), AsSigned(file_content_offset),
        AsSigned(file_content_length), name.c_str());

    const std::uint64_t end =
        std::uint64_t{file_content_offset} + file_content_length;
    if (end > length) continue;
    entries.push_back(
        {std::move(name), file_content_offset, file_content_length});
  }
  return true;
}

}  // namespace

bool ParsePackage(PackageSource& source, std::uint32_t length,
                  FileStore& store) {
  store.clear();
  if (length < kPackageHeaderSize) {
    DebugPrint("invalid parameter");
    return true;
  }
  std::vector<IndexEntry> entries;
  if (!WalkIndex(source, length, entries)) return false;
  // Index order, so that the last entry of a name wins.
  for (IndexEntry& entry : entries) {
    Bytes content;
    if (!source.ReadEntry(entry.offset, entry.length, content)) {
      store.clear();
      return false;
    }
    store.insert_or_assign(std::move(entry.name), std::move(content));
  }
  return true;
}

void ParsePackage(const std::uint8_t* data, std::uint32_t length,
                  FileStore& store) {
  if (data == nullptr) {
    store.clear();
    DebugPrint("invalid parameter");
    return;
  }
  MemorySource source(data);
  ParsePackage(source, length, store);
}

}  // namespace qvapkg
