#include "package/package_parser.h"

#include <string>
#include <vector>

#include "package/debug_print.h"
#include "package/package_index.h"

namespace qvapkg {
namespace {

// The diagnostic lines are a fixed format that prints 32-bit fields with %d,
// so values of 2^31 and more show as negative.
int AsSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

class MemorySource final : public PackageSource {
 public:
  MemorySource(const std::uint8_t* data, std::uint32_t length)
      : data_(data), length_(length) {}
  std::span<const std::uint8_t> Prefix(std::uint64_t) override {
    return {data_, length_};
  }
  bool ReadEntry(std::uint64_t offset, std::size_t count,
                 Bytes& out) override {
    out.assign(data_ + offset, data_ + offset + count);
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::uint32_t length_;
};

struct StoredEntry {
  std::string name;
  std::uint32_t offset;
  std::uint32_t length;
};

// Formats the header line and one line per index entry into lines, and
// collects the entries whose range lies inside the package.  False when a
// read fails.
bool WalkIndex(PackageSource& source, std::uint32_t length,
               std::vector<StoredEntry>& entries, DebugLines& lines) {
  std::span<const std::uint8_t> bytes = source.Prefix(kPackageHeaderSize);
  PackageHeader header;
  if (!ReadPackageHeader(bytes.data(), bytes.size(), header)) return false;
  lines.Add(
      "sig:0x%02x, edition:0x%02x, head_len:%d, body_len=%d, sig2=0x%02x, "
      "file_cnt=%d\n",
      header.sig, AsSigned(header.edition), AsSigned(header.head_len),
      AsSigned(header.body_len), header.sig2, AsSigned(header.file_cnt));
  if (!header.HasMarkers()) return true;

  PackageIndexWalker walker(header, length);
  PackageIndexEntry entry;
  for (;;) {
    const auto step = walker.Next(bytes.data(), bytes.size(), entry);
    if (step == PackageIndexWalker::Step::kNeedMoreBytes) {
      bytes = source.Prefix(walker.needed());
      if (bytes.size() < walker.needed()) return false;
      continue;
    }
    if (step != PackageIndexWalker::Step::kEntry) return true;
    std::string name(entry.name);
    lines.Add(
        "file(%d):file_name_len(%d), file_content_offset(%d), "
        "file_content_length(%d), name:%s\n",
        AsSigned(entry.number),
        AsSigned(static_cast<std::uint32_t>(name.size())),
        AsSigned(entry.offset), AsSigned(entry.length), name.c_str());
    if (entry.inside) {
      entries.push_back({std::move(name), entry.offset, entry.length});
    }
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
  std::vector<StoredEntry> entries;
  {
    // The walk reads the index from the file; its lines are written in one
    // run once it is done, before the entries are read.
    DebugLines lines;
    if (!WalkIndex(source, length, entries, lines)) return false;
  }
  // In index order, so that the last entry of a name wins.
  for (StoredEntry& entry : entries) {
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
  ParsePackage(source, length, store);
}

}  // namespace qvapkg
