// The fixed numbers of the qvapkg package format, for every reader and
// writer of packages (the library's parser, the tool, the tests and the
// benchmarks).  A header of 18 bytes: marker 0xBE, edition, index length,
// contents length (each 32-bit big-endian), marker 0xED, entry count; then
// per entry the name length, the name, the content offset and length, each
// number 32-bit big-endian; then the contents, each a byte range of the
// package.
#ifndef QVAPKG_RULES_PACKAGE_FORMAT_H_
#define QVAPKG_RULES_PACKAGE_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace qvapkg {

inline constexpr std::size_t kPackageHeaderSize = 18;
inline constexpr std::uint8_t kPackageFirstMarker = 0xBE;
inline constexpr std::uint8_t kPackageSecondMarker = 0xED;

// Where the header fields begin.
inline constexpr std::size_t kFirstMarkerOffset = 0;
inline constexpr std::size_t kEditionOffset = 1;
inline constexpr std::size_t kHeadLenOffset = 5;
inline constexpr std::size_t kBodyLenOffset = 9;
inline constexpr std::size_t kSecondMarkerOffset = 13;
inline constexpr std::size_t kFileCountOffset = 14;

// An index entry's bytes besides its name: the name length before it, the
// content offset and length after it.
inline constexpr std::size_t kIndexEntryFixedSize = 12;

// The edition a writer puts into the header; no reader checks it.
inline constexpr std::uint32_t kPackageEdition = 1;

// The largest value of a 32-bit field: the most entries, the longest name,
// and the largest package, since every content offset and length is such a
// field.  The library reads no file of 4 GiB or more.
inline constexpr std::uint64_t kLargestPackageField = 0xFFFFFFFFu;
inline constexpr std::uint64_t kLargestPackageFile = kLargestPackageField;

}  // namespace qvapkg

#endif  // QVAPKG_RULES_PACKAGE_FORMAT_H_
