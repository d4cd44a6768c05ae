#include "package/package_parser.h"

#include <string>

#include "package/debug_print.h"

namespace qvapkg {
namespace {

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// The diagnostic lines print 32-bit fields with %d, so values of 2^31 and
// more show as negative, as they always have.
int AsSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

void ParsePackage(const std::uint8_t* data, std::uint32_t length,
                  FileStore& store) {
  store.clear();
  if (data == nullptr || length < kPackageHeaderSize) {
    DebugPrint("invalid parameter");
    return;
  }

  const std::uint8_t sig = data[0];
  const std::uint32_t edition = ReadBigEndian32(data + 1);
  const std::uint32_t head_len = ReadBigEndian32(data + 5);
  const std::uint32_t body_len = ReadBigEndian32(data + 9);
  const std::uint8_t sig2 = data[13];
  const std::uint32_t file_cnt = ReadBigEndian32(data + 14);
  DebugPrint(
      "sig:0x%02x, edition:0x%02x, head_len:%d, body_len=%d, sig2=0x%02x, "
      "file_cnt=%d\n",
      sig, AsSigned(edition), AsSigned(head_len), AsSigned(body_len), sig2,
      AsSigned(file_cnt));
  if (sig != kPackageFirstMarker || sig2 != kPackageSecondMarker) return;

  std::size_t position = kPackageHeaderSize;
  auto remaining = [&] { return std::size_t{length} - position; };
  for (std::uint32_t i = 0; i < file_cnt; ++i) {
    if (remaining() < 4) return;
    const std::uint32_t file_name_len = ReadBigEndian32(data + position);
    position += 4;
    if (remaining() < file_name_len) return;
    std::string name(reinterpret_cast<const char*>(data + position),
                     file_name_len);
    position += file_name_len;
    if (remaining() < 8) return;
    const std::uint32_t file_content_offset = ReadBigEndian32(data + position);
    const std::uint32_t file_content_length =
        ReadBigEndian32(data + position + 4);
    position += 8;
    DebugPrint(
        "file(%d):file_name_len(%d), file_content_offset(%d), "
        "file_content_length(%d), name:%s\n",
        AsSigned(i), AsSigned(file_name_len), AsSigned(file_content_offset),
        AsSigned(file_content_length), name.c_str());

    const std::uint64_t end =
        std::uint64_t{file_content_offset} + file_content_length;
    if (end > length) continue;
    Bytes content(data + file_content_offset, data + end);
    store.insert_or_assign(std::move(name), std::move(content));
  }
}

}  // namespace qvapkg
