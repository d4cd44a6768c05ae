// The qvapkg package format: an 18-byte big-endian header, an index of named
// entries, and the entries' contents, each a byte range of the package.
#ifndef QVAPKG_PACKAGE_PACKAGE_PARSER_H_
#define QVAPKG_PACKAGE_PACKAGE_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "content/file_store.h"
#include "rules/index_reader.h"

namespace qvapkg {

// Where a parse takes a package's bytes from: memory, or a file read piece
// by piece, so that a load holds the index and then each content in its own
// entry, never the whole file beside its entries.
// The index is read through Prefix (see PackagePrefix).
class PackageSource : public PackagePrefix {
 public:
  // Replaces out's content with the count bytes at offset, a range inside
  // the package.  False when they cannot be read.
  virtual bool ReadEntry(std::uint64_t offset, std::size_t count,
                         Bytes& out) = 0;
};

// Empties the store, then fills it with one entry per index entry whose
// range lies inside the package; the last entry of a name wins (ReadIndex).  A null or
// short buffer, wrong markers or a truncated index leave fewer entries, or
// none; nothing is reported but the diagnostic lines.  The store keeps its
// own copies.
void ParsePackage(const std::uint8_t* data, std::uint32_t length,
                  FileStore& store);

// The same for a package of length bytes read through source, with the same
// diagnostic lines: the whole index is walked (and its lines written) before
// any content is read.  False, with the store empty, when a read fails.
bool ParsePackage(PackageSource& source, std::uint32_t length,
                  FileStore& store);

}  // namespace qvapkg

#endif  // QVAPKG_PACKAGE_PACKAGE_PARSER_H_
