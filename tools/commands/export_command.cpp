// qvapkg export FILE DIR [--pubkey PUB.pem] [--library PATH]
#include <cstdio>
#include <iostream>
#include <memory>
#include <system_error>

#include "commands/commands.h"
#include "commands/path_option.h"
#include "export/export_folder.h"
#include "export/export_manifest.h"
#include "export/export_server_config.h"
#include "export/static_export.h"
#include "library_client/library_loader.h"
#include "package_io/checked_package.h"
#include "package_io/package_install.h"
#include "platform/new_file.h"
#include "platform/path_bytes.h"
#include "rules/builtin_resource_table.h"
#include "rules/entry_names.h"
#include "serve/favicon.h"
#include "signature/sha256_digest.h"
#include "util/package_file.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

// Names the folder on disk and is also handed to WriteSite and recorded in the manifest, so the
// three agree as long as they all use this constant.
constexpr std::string_view kSiteName = "site";
constexpr std::string_view kNginxConfigName = "nginx.conf";
constexpr std::string_view kCaddyConfigName = "Caddyfile";
// The key the package is installed under in the export's own app-data
// folder; no other package is ever there.
constexpr const char* kExportKey = "export";

// pubkey and library stay empty when their options are not given.
struct ExportOptions {
  fs::path file;
  fs::path dir;
  fs::path pubkey;
  fs::path library;
};

// A folder this run created and removes again, whatever happens.
class OwnFolder {
 public:
  // An empty path means that nothing is owned, and the destructor then does nothing.
  OwnFolder() = default;
  explicit OwnFolder(fs::path path) : path_(std::move(path)) {}
  ~OwnFolder() {
    if (path_.empty()) return;
    // The overload with an error code is used because an exception leaving a destructor would end
    // the program; a folder that cannot be removed is left behind silently.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;
  // Swaps instead of overwriting, so the folder held until now passes to other and is removed when
  // other is destroyed.
  OwnFolder& operator=(OwnFolder&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
  }
  const fs::path& path() const { return path_; }
  // After the folder was moved into place: nothing left to remove.
  void Release() { path_.clear(); }

 private:
  fs::path path_;
};

// Answers through the library's exports, the way a host asks.
class LibraryAnswers {
 public:
  // Keeps references only: the library and the key must outlive this object. RunExport passes it
  // as a temporary while both are its own locals.
  LibraryAnswers(const QvapkgLibrary& library, const std::string& key)
      : library_(library), key_(key) {}
  bool operator()(const std::string& request, std::string& body, std::string& mime,
                  int& status) const {
    // The pages link the icon that serve answers itself; a static site
    // carries it as a file of its own.
    if (request == kFaviconPath) {
      body.assign(FaviconImage());
      mime.assign(kFaviconMimeType);
      status = 200;
      return true;
    }
    // The answer is a local, so its body and type are copied into the caller's strings before it
    // goes away. They and the status are set even when the result is false.
    const LibraryAnswer answer = library_.Ask(key_, request);
    body.assign(answer.body());
    mime.assign(answer.mime());
    status = answer.status();
    return answer.found();
  }

 private:
  const QvapkgLibrary& library_;
  const std::string& key_;
};

// Returns false so that a caller can report and leave in one statement.
bool Fail(const std::string& error) {
  std::cerr << "qvapkg export: " << error << "\n";
  return false;
}

// A whole of 0, as for a site without text files, gives "0%" instead of a division by zero.
// Otherwise the share is rounded to a whole number: 1 of 3 gives "33%".
std::string Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "0%";
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", 100.0 * static_cast<double>(part) /
                                                 static_cast<double>(whole));
  return text;
}

// The package's stored entry names, and the text of its app-config.json.
void ReadEntries(const std::vector<std::uint8_t>& bytes, const PackageIndex& index,
                 std::vector<std::string>& names, std::string& app_config) {
  for (const IndexEntry& entry : index.entries) {
    // Entries that the index marks as replaced or skipped are left out, so the export plan never
    // asks for them by name.
    if (entry.fate != EntryFate::kStored) continue;
    names.push_back(entry.name);
    if (entry.name == kAppConfigEntry) {
      // The offset counts from the first byte of the package. The copy relies on a stored entry's
      // range lying inside bytes.
      app_config.assign(reinterpret_cast<const char*>(bytes.data()) + entry.offset,
                        entry.length);
    }
  }
}

// Installs the package's bytes, as read and checked, where serve installs a
// package by default (a private app-data folder of this run's own where the
// library can be told one, the user's own where it asks the shell), and
// loads the library on it; key receives the key the package is installed
// under.
bool PrepareLibrary(const ExportOptions& options, const std::vector<std::uint8_t>& bytes,
                    PackageFolder& packages, std::string& key, QvapkgLibrary& library) {
  std::string error;
  // The order matters: the folder is opened, the package installed into it, and only then the
  // library loaded, so that it finds the package there. The first step that fails leaves its
  // reason in error.
  if (!packages.Open({}, error) || !packages.Install(bytes, kExportKey, key, error)) {
    return Fail(error);
  }
  if (!LoadQvapkgLibrary(LibraryCandidates(options.library), library, error)) return Fail(error);
  return true;
}

bool WriteTopFile(const fs::path& staging, std::string_view name, const std::string& text,
                  SiteSummary& summary) {
  std::string error;
  // Creates the file and never replaces one. The error can be empty when the name is taken, so a
  // message is made up for that case.
  if (CreateNewFile(staging / fs::path(std::string(name)), text, FileAccess::kShared, error) !=
      NewFileResult::kCreated) {
    return Fail(error.empty() ? std::string(name) + ": exists already" : error);
  }
  // Size and digest come from the text in memory, not from reading the file back. Adding the file
  // to the summary is what brings it into the manifest.
  summary.files.push_back({std::string(name), "", "", "", text.size(), HexOf(Sha256Of(text))});
  return true;
}

bool RunExport(const ExportOptions& options) {
  std::string error;
  CheckedPackage package;
  // Nothing is planned, installed or written until the package has passed this check, including
  // the signature check when a public key was given.
  switch (ReadCheckedPackage(options.file, options.pubkey, package, error)) {
    case PackageCheck::kTaken:
      break;
    case PackageCheck::kNotAPackage:
      return Fail(error);
    case PackageCheck::kNotSigned:
      return Fail(error + "; nothing exported");
  }
  // The same bytes that were checked are installed and hashed below, so a change of the file on
  // disk during the run does not reach the export.
  const std::vector<std::uint8_t>& bytes = package.bytes;
  const fs::path& dir = options.dir;
  ExportFolderState state;
  // Done early, so that an unsuitable target folder is refused before the package is installed or
  // anything is staged.
  if (!CheckExportFolder(dir, state, error)) return Fail(error);

  std::vector<std::string> names;
  std::string app_config;
  ReadEntries(bytes, package.index, names, app_config);
  std::vector<std::string_view> builtins;
  for (const BuiltinResource& row : kBuiltinResourceTable) builtins.push_back(row.path);
  // The icon is no row of the built-in table, so it is added by hand; LibraryAnswers answers it
  // without asking the library.
  builtins.push_back(kFaviconPath);
  ExportPlan plan;
  if (!PlanExport(names, app_config, builtins, plan, error)) {
    return Fail(NativePathText(options.file) + ": " + error);
  }

  // Destroyed in the reverse order: the library, then the installed
  // package (and a private folder with it).
  PackageFolder packages;
  std::string key;
  QvapkgLibrary library;
  if (!PrepareLibrary(options, bytes, packages, key, library)) return false;

  fs::path staging_path;
  if (!MakeStagingFolder(dir, staging_path, error)) return Fail(error);
  // From here on every early return removes the staging folder, until Release is called after the
  // move.
  OwnFolder staging(staging_path);
  SiteSummary summary;
  if (!WriteSite(plan, LibraryAnswers(library, key), staging_path / fs::path(std::string(kSiteName)),
                 kSiteName, summary, error)) {
    return Fail(error);
  }
  // The configurations must name the folder where the site ends up, not the staging folder it is
  // written to, so the root is derived from dir.
  const fs::path site_root = fs::absolute(dir).lexically_normal() / std::string(kSiteName);
  // A copy, because WriteTopFile appends to summary.files. With the original list, the Caddy
  // configuration would be built from a list that already holds nginx.conf.
  std::vector<ExportManifestFile> site_files = summary.files;
  std::vector<std::string> config_notes;
  if (!WriteTopFile(staging_path, kNginxConfigName,
                    NginxSiteConfig(site_files, site_root, config_notes), summary) ||
      !WriteTopFile(staging_path, kCaddyConfigName,
                    CaddySiteConfig(site_files, site_root, config_notes), summary)) {
    return false;
  }
  // Built after both configurations are written, so that it lists them too. It cannot list itself,
  // as its own digest would have to be part of its text.
  ExportManifest manifest{PathBytes(options.file.filename()), bytes.size(),
                          HexOf(Sha256Of(bytes.data(), bytes.size())), std::string(kSiteName),
                          summary.files};
  if (CreateNewFile(staging_path / std::string(kExportManifestName),
                    FormatExportManifest(manifest), FileAccess::kShared,
                    error) != NewFileResult::kCreated) {
    return Fail(error);
  }
  // The last step that can fail. Release must come only after it succeeded, or a failed move would
  // leave the staging folder behind.
  if (!PutExportInPlace(staging_path, dir, error)) return Fail(error);
  staging.Release();

  for (const std::string& note : summary.notes) std::cerr << "qvapkg export: " << note << "\n";
  for (const std::string& note : config_notes) std::cerr << "qvapkg export: " << note << "\n";
  // The count takes summary.notes to hold the plan's notes plus one for each request that was not
  // written. With 40 requests, 2 plan notes and 5 notes in all, 5 - 2 = 3 were left out and 37 are
  // reported.
  std::cout << "Exported " << NativePathText(options.file) << " to " << PathBytes(dir) << ": "
            << plan.requests.size() - (summary.notes.size() - plan.notes.size())
            << " request paths as files in " << PathBytes(dir / std::string(kSiteName)) << " ("
            << summary.bytes << " bytes); text " << summary.text_bytes << " bytes, .gz "
            << summary.gzip_bytes << " (" << Percent(summary.gzip_bytes, summary.text_bytes)
            << "), .br " << summary.brotli_bytes << " ("
            << Percent(summary.brotli_bytes, summary.text_bytes) << "); configuration in "
            << kNginxConfigName << " and " << kCaddyConfigName << ", list in "
            << kExportManifestName << "\n";
  return true;
}

}  // namespace

void AddExportCommand(CLI::App& app, int& exit_status) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* command = app.add_subcommand(
      "export",
      "Writes every file a browser requests of the package FILE, as the library "
      "answers it, into DIR/site for a static web server, with .gz and .br "
      "siblings, nginx and Caddy configuration and a manifest");
  AddPathOption(*command, "FILE", options->file, "Package file")->required();
  AddPathOption(*command, "DIR", options->dir, "Folder to write: new, empty, or an earlier export")
      ->required();
  AddPathOption(*command, "--pubkey", options->pubkey,
                "Export only when FILE.sig is a signature of FILE by this public key (PEM)");
  AddPathOption(*command, "--library", options->library,
                "The qvapkg shared library to load (default: the one beside this tool or "
                "installed with it, else the one built with it)");
  command->callback([options, &exit_status] { exit_status = RunExport(*options) ? 0 : 1; });
}

}  // namespace qvapkg::tool
