/*
 * Reads the bundler's JSON list of inputs and turns each one that lies outside the app folder into
 * errors at the imports that pulled it in. A first pass inverts the import records into a map from
 * module to importers; a second resolves each input to its real path and judges it. The map must
 * be complete before the second pass, as an importer may be listed after what it imports. An
 * unusable list or a missing folder ends the check with one error.
 */
#include "compiler/bundler_inputs.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>
#include <system_error>

#include "rules/config_nesting.h"
#include "platform/path_bytes.h"

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;

// Compares whole path components, not characters, so "/app2/x" is not within "/app". A path equal
// to folder counts as within. Nothing is resolved here: both paths must already be free of links
// and "..".
bool IsWithin(const fs::path& path, const fs::path& folder) {
  const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// Where the import of original lies in the importer's text: the first
// quoted occurrence, else nowhere in particular.
void LocateImport(const SourceTree& sources, const std::string& importer,
                  const std::string& original, CompileError& error) {
  const auto source = sources.find(importer);
  if (source == sources.end()) return;
  for (const char quote : {'"', '\'', '`'}) {
    // The quotes are part of the search, so "./a" is not found inside "./ab". Double quotes are
    // tried over the whole text first, so a later double-quoted match wins over an earlier
    // single-quoted one.
    const std::size_t at = source->second.find(quote + original + quote);
    if (at != std::string::npos) {
      LineAndColumnAt(source->second, at, error.line, error.column);
      return;
    }
  }
}

}  // namespace

bool CheckBundlerInputs(const std::string& metafile, const fs::path& app_folder,
                        const fs::path& entry_file, const SourceTree& sources,
                        CompileErrors& errors) {
  Json::Value meta;
  Json::Reader reader;
  // Nesting is measured before the parse because the reader recurses once per level.
  if (FindNestingBeyond(metafile, kMaxConfigNesting) != std::string::npos ||
      !reader.parse(metafile, meta, false) || !meta.isObject() || !meta["inputs"].isObject()) {
    errors.push_back(CompileError{"app.json", 0, 0, "esbuild wrote no list of what it read"});
    return false;
  }
  std::error_code ec;
  const fs::path app = fs::canonical(app_folder, ec);
  // The second call would reset ec, so it runs only if the first succeeded; otherwise a missing
  // app folder would go unnoticed.
  const fs::path entry = ec ? fs::path() : fs::canonical(entry_file, ec);
  if (ec) {
    errors.push_back(CompileError{"app.json", 0, 0,
                                  tool::NativePathText(app_folder) + ": the bundler's folder is gone"});
    return false;
  }
  const Json::Value& inputs = meta["inputs"];
  // Each input's importers, with the import as written.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> imported_by;
  for (const std::string& importer : inputs.getMemberNames()) {
    const Json::Value& input = inputs[importer];
    if (!input.isObject() || !input["imports"].isArray()) continue;
    for (const Json::Value& record : input["imports"]) {
      if (!record.isObject() || !record["path"].isString()) continue;
      const std::string path = record["path"].asString();
      const Json::Value& original = record["original"];
      // A module imported from two places gets two records here, and so two errors below.
      imported_by[path].emplace_back(importer, original.isString() ? original.asString() : path);
    }
  }
  bool inside = true;
  for (const std::string& name : inputs.getMemberNames()) {
    // A module that a package's "browser" field turns off is read from
    // nowhere.
    if (name.starts_with("(disabled):")) continue;
    const fs::path listed = tool::PathFromUtf8(name);  // the metafile's names are UTF-8
    const fs::path real =
        fs::weakly_canonical(listed.is_absolute() ? listed : app_folder / listed, ec);
    // A name with a NUL byte names no file the bundler could have read.
    const bool plain = name.find('\0') == std::string::npos;
    // The entry is compared on its own because it may lie outside the app folder. The folder
    // itself is ruled out explicitly, since IsWithin accepts equal paths.
    if (!ec && plain && (real == entry || (real != app && IsWithin(real, app)))) continue;
    inside = false;
    const std::string shown = ec ? name : tool::NativePathText(real);
    const auto importers = imported_by.find(name);
    // No input records an import of this one, so there is no place to point at.
    if (importers == imported_by.end()) {
      errors.push_back(CompileError{
          "app.json", 0, 0, "the bundle would hold " + shown + ", which is outside the source folder"});
      continue;
    }
    for (const auto& [importer, original] : importers->second) {
      // The entry, or a module that is no file of the source folder.
      const std::string file = sources.contains(importer) ? importer : "app.json";
      CompileError error{file, 0, 0,
                         "the import of \"" + original + "\" reads " + shown +
                             ", which is outside the source folder: keep the file in the "
                             "source folder (a package in its node_modules)"};
      LocateImport(sources, file, original, error);
      errors.push_back(std::move(error));
    }
  }
  return inside;
}

}  // namespace qvapkg::compiler
