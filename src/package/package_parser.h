// The qvapkg package format: an 18-byte big-endian header, an index of named
// entries, and the entries' contents, each a byte range of the package.
#ifndef QVAPKG_PACKAGE_PACKAGE_PARSER_H_
#define QVAPKG_PACKAGE_PACKAGE_PARSER_H_

#include <cstddef>
#include <cstdint>

#include "content/file_store.h"
#include "package/package_format.h"

namespace qvapkg {

// Empties the store, then fills it with one entry per index entry whose
// range lies inside the package; the last entry of a name wins.  A null or
// short buffer, wrong markers or a truncated index leave fewer entries, or
// none; nothing is reported but the diagnostic lines.  The store keeps its
// own copies.
void ParsePackage(const std::uint8_t* data, std::uint32_t length,
                  FileStore& store);

}  // namespace qvapkg

#endif  // QVAPKG_PACKAGE_PACKAGE_PARSER_H_
