// The configuration snippets written beside an export's site folder, which
// make nginx and Caddy answer as the library does: the MIME type of every
// file (the library's, not the server's own table), the "/app/" fallback of
// the mapping rule (static_export.h), the precompressed siblings, and the
// framing headers serve sends.
//
// A server reads some characters of its configuration as variables ("$" for
// nginx where a directive takes them, "{...}" placeholders and "*" patterns
// for Caddy), and a variable's value comes from the request: written into a
// path, it lets a visitor pick the file.  No such character is ever written
// where the server would read it so; an entry that would need one is left
// out of the configuration, and a note says so.
#ifndef QVAPKG_TOOLS_EXPORT_EXPORT_SERVER_CONFIG_H_
#define QVAPKG_TOOLS_EXPORT_EXPORT_SERVER_CONFIG_H_

#include <filesystem>
#include <string>
#include <vector>

#include "export/export_manifest.h"

namespace qvapkg::tool {

// For nginx: directives for the inside of a server block, with the site
// folder as root.
// What is left out goes to notes, one sentence each.
std::string NginxSiteConfig(const std::vector<ExportManifestFile>& files,
                            const std::filesystem::path& site_root,
                            std::vector<std::string>& notes);

// For Caddy: directives for the inside of a site block.
std::string CaddySiteConfig(const std::vector<ExportManifestFile>& files,
                            const std::filesystem::path& site_root,
                            std::vector<std::string>& notes);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_EXPORT_EXPORT_SERVER_CONFIG_H_
