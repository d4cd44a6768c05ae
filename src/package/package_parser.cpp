#include "package/package_parser.h"

#include <utility>

#include "package/debug_print.h"

namespace qvapkg {
namespace {

// The diagnostic lines are a fixed format that prints 32-bit fields with %d,
// so values of 2^31 and more show as negative.
int AsSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Borrows the caller's buffer, which must outlive the source.
class MemorySource final : public PackageSource {
 public:
  MemorySource(const std::uint8_t* data, std::uint32_t length)
      : data_(data), length_(length) {}
  // Gives the whole package whatever count is asked, so the walk has no need to ask again.
  std::span<const std::uint8_t> Prefix(std::uint64_t) override {
    return {data_, length_};
  }
  // Does no range check; it relies on WalkIndex passing on only entries that lie inside the
  // package.
  bool ReadEntry(std::uint64_t offset, std::size_t count,
                 Bytes& out) override {
    out.assign(data_ + offset, data_ + offset + count);
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::uint32_t length_;
};

// The diagnostic lines of what was read of the index: the header, then one
// line per entry, written as one run so that another load's lines never
// come between them.  The index has been read by now: no file read happens
// while the run holds the output.
void PrintIndex(const IndexReading& reading) {
  const PackageHeader& header = reading.header;
  if (!reading.has_header) return;
  DebugLines lines;
  lines.Add(
      "sig:0x%02x, edition:0x%02x, head_len:%d, body_len=%d, sig2=0x%02x, "
      "file_cnt=%d\n",
      header.sig, AsSigned(header.edition), AsSigned(header.head_len),
      AsSigned(header.body_len), header.sig2, AsSigned(header.file_cnt));
  for (const IndexEntry& entry : reading.entries) {
    lines.Add(
        "file(%d):file_name_len(%d), file_content_offset(%d), "
        "file_content_length(%d), name:%s\n",
        AsSigned(entry.number),
        AsSigned(static_cast<std::uint32_t>(entry.name.size())),
        AsSigned(entry.offset), AsSigned(entry.length), entry.name.c_str());
  }
}

}  // namespace

bool ParsePackage(PackageSource& source, std::uint32_t length,
                  FileStore& store) {
  store.clear();
  if (length < kPackageHeaderSize) {
    DebugPrint("invalid parameter");
    return true;
  }
  IndexReading reading;
  const bool read = ReadIndex(source, length, reading);
  PrintIndex(reading);
  if (!read) return false;
  for (IndexEntry& entry : reading.entries) {
    if (entry.fate != EntryFate::kStored) continue;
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
  MemorySource source(data, length);
  // The result can be ignored: a memory source reports no failed reads, and a length below 18
  // returns before the header is read.
  ParsePackage(source, length, store);
}

}  // namespace qvapkg
