// The qvapkg package format: an 18-byte big-endian header, an index of named
// entries, and the entries' contents, each a byte range of the package.
#ifndef QVAPKG_PACKAGE_PACKAGE_PARSER_H_
#define QVAPKG_PACKAGE_PACKAGE_PARSER_H_

#include <cstddef>
#include <cstdint>

#include "content/file_store.h"

namespace qvapkg {

inline constexpr std::size_t kPackageHeaderSize = 18;
inline constexpr std::uint8_t kPackageFirstMarker = 0xBE;
inline constexpr std::uint8_t kPackageSecondMarker = 0xED;

// Where the parser takes a package's bytes from: memory, or a file read
// piece by piece so that its contents go straight into their entries.
class PackageSource {
 public:
  virtual ~PackageSource() = default;
  // Copies count bytes from offset into out.  The range always lies inside
  // the length given to the parse.  False when the bytes cannot be read.
  virtual bool Read(std::uint64_t offset, std::uint8_t* out,
                    std::size_t count) = 0;

  // Replaces out's content with count bytes from offset, as Read does; a
  // source that holds the bytes already copies them once, without clearing
  // the vector first.
  virtual bool ReadEntry(std::uint64_t offset, std::size_t count, Bytes& out) {
    out.resize(count);
    return Read(offset, out.data(), count);
  }
};

// Empties the store, then fills it with one entry per index entry whose
// range lies inside the package; the last entry of a name wins.  A null or
// short buffer, wrong markers or a truncated index leave fewer entries, or
// none; nothing is reported but the diagnostic lines.  The store keeps its
// own copies.
void ParsePackage(const std::uint8_t* data, std::uint32_t length,
                  FileStore& store);

// The same for a package of length bytes read through source.  The whole
// index is walked (and its diagnostic lines written) before any content is
// read.  False, with the store empty, when a read fails.
bool ParsePackage(PackageSource& source, std::uint32_t length,
                  FileStore& store);

}  // namespace qvapkg

#endif  // QVAPKG_PACKAGE_PACKAGE_PARSER_H_
