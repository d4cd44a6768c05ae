// The fixed numbers of the qvapkg package format, for every reader and
// writer of packages (the library's parser, the tool's index reader and
// writer).  A header of 18 bytes: marker 0xBE, edition, index length,
// contents length (each 32-bit big-endian), marker 0xED, entry count; then
// per entry the name length, the name, the content offset and length.
#ifndef QVAPKG_PACKAGE_PACKAGE_FORMAT_H_
#define QVAPKG_PACKAGE_PACKAGE_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace qvapkg {

inline constexpr std::size_t kPackageHeaderSize = 18;
inline constexpr std::uint8_t kPackageFirstMarker = 0xBE;
inline constexpr std::uint8_t kPackageSecondMarker = 0xED;

}  // namespace qvapkg

#endif  // QVAPKG_PACKAGE_PACKAGE_FORMAT_H_
