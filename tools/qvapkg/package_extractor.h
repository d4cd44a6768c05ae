// Writes the entries of a package below a folder, and never outside it.
#ifndef QVAPKG_TOOLS_PACKAGE_EXTRACTOR_H_
#define QVAPKG_TOOLS_PACKAGE_EXTRACTOR_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "package_index_reader.h"

namespace qvapkg::tool {

struct ExtractReport {
  std::size_t written = 0;
  std::vector<std::string> refused;  // one line per entry left unwritten
};

// Writes every entry the library would store (the last one of each name)
// under dir, creating dir and the folders below it.  An entry whose name is
// hostile (see EntryRelativePath), whose path would run through a link or
// collides with a folder or a file already written is refused and listed in
// the report; the others are still written.  False, with error, only for a
// failure to write.  data and size are the whole package the index came
// from.
bool ExtractPackage(const PackageIndex& index, const std::uint8_t* data,
                    const std::filesystem::path& dir, ExtractReport& report,
                    std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_EXTRACTOR_H_
