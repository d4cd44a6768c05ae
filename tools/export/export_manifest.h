// qvapkg-export.json, the manifest at the top of an export folder: the
// package it was made from and every file of the folder (the manifest
// itself aside) with its size and SHA-256.  Its presence, with every file
// of the folder listed in it, is how a later export recognises a folder it
// may replace.
#ifndef QVAPKG_TOOLS_EXPORT_EXPORT_MANIFEST_H_
#define QVAPKG_TOOLS_EXPORT_EXPORT_MANIFEST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvapkg::tool {

inline constexpr std::string_view kExportManifestName = "qvapkg-export.json";
inline constexpr std::string_view kExportFormat = "qvapkg-export 1";

struct ExportManifestFile {
  std::string path;      // below the export folder, "/"-separated
  std::string request;   // the request path it answers; empty for others
  std::string type;      // the MIME type the library answers it with
  std::string encoding;  // "gzip" or "br" for a precompressed sibling
  std::uint64_t size = 0;
  std::string sha256;
};

struct ExportManifest {
  std::string package_name;
  std::uint64_t package_size = 0;
  std::string package_sha256;
  std::string site;  // the folder a web server serves, "site"
  std::vector<ExportManifestFile> files;
};

std::string FormatExportManifest(const ExportManifest& manifest);

// The paths listed by a manifest of this format.  False, with a reason,
// for any other text.
bool ReadExportManifestPaths(std::string_view text, std::vector<std::string>& paths,
                             std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_EXPORT_EXPORT_MANIFEST_H_
