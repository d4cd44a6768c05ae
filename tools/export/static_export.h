// The static form of a mini-app: one file per request path that a browser
// makes of it, holding exactly what the library answers for that path, so
// that any static web server can stand in for the library.
//
// The rule that maps request paths to files below the site folder:
//   "/"         -> index.html (the usual index file of a folder)
//   "/P"        -> P, for every other path: "/appservice" is the file
//                  appservice, "/app/pages/a/a.qvml" the file
//                  app/pages/a/a.qvml, "/css/app.css" the file css/app.css.
//   "/app/P"    -> when no file P' = app/P exists, the file P: the library
//                  finds "/P" for "/app/P" the same way.
// Each file is served with the MIME type the library gave it; the server
// configurations written beside the site say so (see export_server_config.h).
#ifndef QVAPKG_TOOLS_EXPORT_STATIC_EXPORT_H_
#define QVAPKG_TOOLS_EXPORT_STATIC_EXPORT_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_manifest.h"

namespace qvapkg::tool {

// The file below the site folder that answers request, by the rule above,
// or an empty text with the reason in why when no browser request can reach
// the path as it is written: one that does not begin with "/", or holds
// ".", ".." or empty segments, backslashes, control bytes or bytes that are
// not UTF-8.
std::string SiteFileFor(std::string_view request, std::string& why);

struct ExportPlan {
  std::vector<std::string> requests;  // sorted, each with a site file
  std::vector<std::string> notes;     // one line for each path left out
};

// The requests to export: "/", "/appservice", every stored entry of the
// package, every built-in path, and the view page "/app/PAGE.qvml" of each
// page listed in the package's app-config.json.  False, with a reason, when
// two of them would need the same name as a file and as a folder, or when
// the package holds an "/index.html" of its own besides the shell page.
bool PlanExport(const std::vector<std::string>& entry_names, std::string_view app_config,
                std::span<const std::string_view> builtin_paths, ExportPlan& plan,
                std::string& error);

// What the library answers for a request path: false when it has nothing.
using AnswerFunction = std::function<bool(const std::string& request, std::string& body,
                                          std::string& mime, int& status)>;

struct SiteSummary {
  std::vector<ExportManifestFile> files;  // paths below the export folder
  std::vector<std::string> notes;
  std::uint64_t bytes = 0;              // all site files but the siblings
  std::uint64_t text_bytes = 0;         // the files that have siblings
  std::uint64_t gzip_bytes = 0;         // their .gz siblings
  std::uint64_t brotli_bytes = 0;       // their .br siblings
};

// Asks answer for every planned request and writes the answers into
// site_folder (which this export created and which is empty), with a .gz
// and a .br sibling beside each text file where it is smaller than the
// file.  A request the library does not answer with 200 is left out with a
// note.  Paths in the summary start with site_name + "/".
bool WriteSite(const ExportPlan& plan, const AnswerFunction& answer,
               const std::filesystem::path& site_folder, std::string_view site_name,
               SiteSummary& summary, std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_EXPORT_STATIC_EXPORT_H_
