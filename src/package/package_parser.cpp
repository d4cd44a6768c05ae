#include "package/package_parser.h"

#include <string>

#include "package/debug_print.h"
#include "package/package_index.h"

namespace qvapkg {
namespace {

// The diagnostic lines are a fixed format that prints 32-bit fields with %d,
// so values of 2^31 and more show as negative.
int AsSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

void ParsePackage(const std::uint8_t* data, std::uint32_t length,
                  FileStore& store) {
  store.clear();
  PackageHeader header;
  if (!ReadPackageHeader(data, length, header)) {
    DebugPrint("invalid parameter");
    return;
  }
  DebugPrint(
      "sig:0x%02x, edition:0x%02x, head_len:%d, body_len=%d, sig2=0x%02x, "
      "file_cnt=%d\n",
      header.sig, AsSigned(header.edition), AsSigned(header.head_len),
      AsSigned(header.body_len), header.sig2, AsSigned(header.file_cnt));
  if (!header.HasMarkers()) return;

  PackageIndexWalker walker(header, length);
  PackageIndexEntry entry;
  while (walker.Next(data, length, entry) == PackageIndexWalker::Step::kEntry) {
    std::string name(entry.name);
    DebugPrint(
        "file(%d):file_name_len(%d), file_content_offset(%d), "
        "file_content_length(%d), name:%s\n",
        AsSigned(entry.number), AsSigned(static_cast<std::uint32_t>(name.size())),
        AsSigned(entry.offset), AsSigned(entry.length), name.c_str());
    if (!entry.inside) continue;
    Bytes content(data + entry.offset, data + entry.offset + entry.length);
    store.insert_or_assign(std::move(name), std::move(content));
  }
}

}  // namespace qvapkg
