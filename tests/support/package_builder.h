// Builds package bytes for fixtures: valid ones from a list of entries, and
// malformed ones by editing the result (see the Corrupt helpers).
#ifndef QVAPKG_TESTS_SUPPORT_PACKAGE_BUILDER_H_
#define QVAPKG_TESTS_SUPPORT_PACKAGE_BUILDER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvapkg::testing {

using PackageBytes = std::vector<std::uint8_t>;

struct PackageEntry {
  std::string name;
  std::string content;
};

// A well-formed package: header, index, then the contents end to end.
PackageBytes BuildPackage(const std::vector<PackageEntry>& entries);

// Offsets of the fields of index entry i in a package built above.
std::size_t NameLengthOffset(const PackageBytes& package, std::size_t i);
std::size_t ContentOffsetOffset(const PackageBytes& package, std::size_t i);
std::size_t ContentLengthOffset(const PackageBytes& package, std::size_t i);

// Writes a big-endian 32-bit value at an offset.
void PutBigEndian32(PackageBytes& package, std::size_t offset,
                    std::uint32_t value);

// Header field offsets.
inline constexpr std::size_t kEditionOffset = 1;
inline constexpr std::size_t kHeadLenOffset = 5;
inline constexpr std::size_t kBodyLenOffset = 9;
inline constexpr std::size_t kSecondMarkerOffset = 13;
inline constexpr std::size_t kFileCountOffset = 14;

std::string ToString(const std::vector<std::uint8_t>& bytes);

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_SUPPORT_PACKAGE_BUILDER_H_
