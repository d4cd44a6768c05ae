// The configuration snippets written beside an export's site folder, which
// make nginx and Caddy answer as the library does: the MIME type of every
// file (the library's, not the server's own table), the "/app/" fallback of
// the mapping rule (static_export.h), and the precompressed siblings.
#ifndef QVAPKG_TOOLS_EXPORT_EXPORT_SERVER_CONFIG_H_
#define QVAPKG_TOOLS_EXPORT_EXPORT_SERVER_CONFIG_H_

#include <filesystem>
#include <string>
#include <vector>

#include "export/export_manifest.h"

namespace qvapkg::tool {

// For nginx: directives for the inside of a server block, with the site
// folder as root.
std::string NginxSiteConfig(const std::vector<ExportManifestFile>& files,
                            const std::filesystem::path& site_root);

// For Caddy: directives for the inside of a site block.
std::string CaddySiteConfig(const std::vector<ExportManifestFile>& files,
                            const std::filesystem::path& site_root);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_EXPORT_EXPORT_SERVER_CONFIG_H_
