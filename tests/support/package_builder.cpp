/*
 * Lays out a package front to back: an 18-byte header, the index, then the contents. The header
 * stores the index and body sizes, so a first pass over the entries sums them before any byte is
 * written. The offset helpers find a field by walking the finished index, which lets a caller
 * overwrite it with PutBigEndian32; they trust the name lengths they read, so changing one moves
 * the results for later entries.
 */
#include "support/package_builder.h"

namespace qvapkg::testing {
namespace {

void AppendBigEndian32(PackageBytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Each byte is widened to 32 unsigned bits first, since shifting a promoted int left by 24 could
// reach its sign bit.
std::uint32_t ReadBigEndian32(const PackageBytes& package, std::size_t at) {
  return (std::uint32_t{package[at]} << 24) |
         (std::uint32_t{package[at + 1]} << 16) |
         (std::uint32_t{package[at + 2]} << 8) | std::uint32_t{package[at + 3]};
}

}  // namespace

PackageBytes BuildPackage(const std::vector<PackageEntry>& entries) {
  std::size_t index_size = 0;
  std::size_t body_size = 0;
  for (const PackageEntry& entry : entries) {
    // Beside its name, an entry takes 12 bytes: name length, content offset and content length,
    // four each.
    index_size += 12 + entry.name.size();
    body_size += entry.content.size();
  }
  PackageBytes out;
  out.push_back(0xBE);
  AppendBigEndian32(out, 1);
  AppendBigEndian32(out, static_cast<std::uint32_t>(index_size));
  AppendBigEndian32(out, static_cast<std::uint32_t>(body_size));
  out.push_back(0xED);
  AppendBigEndian32(out, static_cast<std::uint32_t>(entries.size()));
  // Content offsets count from the start of the package. Entries a/"hi" and bc/"x" give an index
  // of 13 + 14 = 27 bytes, so their contents start at 45 and 47.
  std::size_t offset = 18 + index_size;
  for (const PackageEntry& entry : entries) {
    AppendBigEndian32(out, static_cast<std::uint32_t>(entry.name.size()));
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    AppendBigEndian32(out, static_cast<std::uint32_t>(offset));
    AppendBigEndian32(out, static_cast<std::uint32_t>(entry.content.size()));
    offset += entry.content.size();
  }
  for (const PackageEntry& entry : entries) {
    out.insert(out.end(), entry.content.begin(), entry.content.end());
  }
  return out;
}

std::size_t NameLengthOffset(const PackageBytes& package, std::size_t i) {
  std::size_t at = 18;
  // With names "a" and "bc", entry 1 starts at 18 + 12 + 1 = 31. The index i must be below the
  // entry count, or the walk runs into the contents.
  for (std::size_t k = 0; k < i; ++k) at += 12 + ReadBigEndian32(package, at);
  return at;
}

std::size_t ContentOffsetOffset(const PackageBytes& package, std::size_t i) {
  const std::size_t at = NameLengthOffset(package, i);
  return at + 4 + ReadBigEndian32(package, at);
}

std::size_t ContentLengthOffset(const PackageBytes& package, std::size_t i) {
  return ContentOffsetOffset(package, i) + 4;
}

void PutBigEndian32(PackageBytes& package, std::size_t offset,
                    std::uint32_t value) {
  package[offset] = static_cast<std::uint8_t>(value >> 24);
  package[offset + 1] = static_cast<std::uint8_t>(value >> 16);
  package[offset + 2] = static_cast<std::uint8_t>(value >> 8);
  package[offset + 3] = static_cast<std::uint8_t>(value);
}

std::string ToString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace qvapkg::testing
