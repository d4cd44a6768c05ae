#include "support/package_builder.h"

#include <stdexcept>

#include "rules/package_layout.h"

namespace qvapkg::testing {
namespace {

// Each byte is widened to 32 unsigned bits first, since shifting a promoted int left by 24 could
// reach its sign bit.
std::uint32_t ReadBigEndian32(const PackageBytes& package, std::size_t at) {
  return (std::uint32_t{package[at]} << 24) |
         (std::uint32_t{package[at + 1]} << 16) |
         (std::uint32_t{package[at + 2]} << 8) | std::uint32_t{package[at + 3]};
}

}  // namespace

PackageBytes BuildPackage(const std::vector<PackageEntry>& entries) {
  std::vector<EntryContent> contents;
  contents.reserve(entries.size());
  for (const PackageEntry& entry : entries) contents.push_back({entry.name, entry.content});
  PackageBytes out;
  std::string error;
  if (!SerializePackage(contents, out, error)) throw std::length_error(error);
  return out;
}

std::size_t NameLengthOffset(const PackageBytes& package, std::size_t i) {
  std::size_t at = kPackageHeaderSize;
  for (std::size_t k = 0; k < i; ++k) {
    at += kIndexEntryFixedSize + ReadBigEndian32(package, at);
  }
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
