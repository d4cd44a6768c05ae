// Writes the entries of a package below a folder, and never outside it.
#ifndef QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_EXTRACTOR_H_
#define QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_EXTRACTOR_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "package_io/package_index_reader.h"

namespace qvapkg::tool {

struct ExtractReport {
  std::size_t written = 0;
  std::vector<std::string> refused;  // one line per entry or pattern left unwritten
};

// Writes every entry the library would store (the last one of each name)
// under dir, creating dir and the folders below it; with patterns, only
// the entries one of them matches (see EntryMatches), and a pattern that
// matches none is reported.  Each file is written to a new temporary file
// beside it and renamed into place, so an existing file is replaced whole
// and a hard link to it keeps its content.  An entry whose name is hostile
// (see EntryRelativePath), whose path would run through a link or collides
// with a folder or something that is not a regular file, or that cannot be
// written (a name too long for the file system, a full disk) is listed in
// the report and the others are still written.  False, with error, only
// when dir itself cannot be made.  data is the whole package the index came
// from.
bool ExtractPackage(const PackageIndex& index, const std::uint8_t* data,
                    const std::filesystem::path& dir,
                    const std::vector<std::string>& patterns,
                    ExtractReport& report, std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_EXTRACTOR_H_
