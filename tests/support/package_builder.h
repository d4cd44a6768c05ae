// Builds package bytes for fixtures: valid ones from a list of entries,
// written by the rules' own layout writer, and malformed ones by editing
// the result with the offset helpers below.
#ifndef QVAPKG_TESTS_SUPPORT_PACKAGE_BUILDER_H_
#define QVAPKG_TESTS_SUPPORT_PACKAGE_BUILDER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rules/package_format.h"

namespace qvapkg::testing {

using PackageBytes = std::vector<std::uint8_t>;

struct PackageEntry {
  std::string name;
  std::string content;
};

// A well-formed package: header, index, then the contents end to end, the
// entries in the order given, any names (empty, repeated, with NUL bytes).
PackageBytes BuildPackage(const std::vector<PackageEntry>& entries);

// Offsets of the fields of index entry i in a package built above.
std::size_t NameLengthOffset(const PackageBytes& package, std::size_t i);
std::size_t ContentOffsetOffset(const PackageBytes& package, std::size_t i);
std::size_t ContentLengthOffset(const PackageBytes& package, std::size_t i);

// Writes a big-endian 32-bit value at an offset.
void PutBigEndian32(PackageBytes& package, std::size_t offset,
                    std::uint32_t value);

// Header field offsets.
using qvapkg::kBodyLenOffset;
using qvapkg::kEditionOffset;
using qvapkg::kFileCountOffset;
using qvapkg::kHeadLenOffset;
using qvapkg::kSecondMarkerOffset;

std::string ToString(const std::vector<std::uint8_t>& bytes);

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_SUPPORT_PACKAGE_BUILDER_H_
