#include "compiler/bundler_inputs.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <system_error>

#include "base/json_nesting.h"
#include "config/app_config.h"

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;

// The metafile's names are UTF-8.
fs::path PathOf(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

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
  if (FindNestingBeyond(metafile, kMaxConfigNesting) != std::string::npos ||
      !reader.parse(metafile, meta, false) || !meta["inputs"].isObject()) {
    errors.push_back(CompileError{"app.json", 0, 0, "esbuild wrote no list of what it read"});
    return false;
  }
  std::error_code ec;
  const fs::path app = fs::canonical(app_folder, ec);
  const fs::path entry = fs::canonical(entry_file, ec);
  if (ec) {
    errors.push_back(CompileError{"app.json", 0, 0,
                                  app_folder.string() + ": the bundler's folder is gone"});
    return false;
  }
  const Json::Value& inputs = meta["inputs"];
  bool inside = true;
  for (const std::string& name : inputs.getMemberNames()) {
    // A module that a package's "browser" field turns off is read from
    // nowhere.
    if (name.compare(0, 11, "(disabled):") == 0) continue;
    const fs::path listed = PathOf(name);
    const fs::path real =
        fs::weakly_canonical(listed.is_absolute() ? listed : app_folder / listed, ec);
    if (!ec && (real == entry || IsWithin(real, app))) continue;
    inside = false;
    const std::string shown = ec ? name : real.string();
    bool named = false;
    for (const std::string& importer : inputs.getMemberNames()) {
      for (const Json::Value& record : inputs[importer]["imports"]) {
        if (record["path"].asString() != name) continue;
        const std::string original =
            record.isMember("original") ? record["original"].asString() : name;
        std::string file = importer;
        if (file.compare(0, 3, "../") == 0 || PathOf(file).is_absolute()) file = "app.json";
        CompileError error{file, 0, 0,
                           "the import of \"" + original + "\" reads " + shown +
                               ", which is outside the source folder: keep the file in the "
                               "source folder (a package in its node_modules)"};
        LocateImport(sources, file, original, error);
        errors.push_back(std::move(error));
        named = true;
      }
    }
    if (!named) {
      errors.push_back(CompileError{"app.json", 0, 0,
                                    "the bundle would hold " + shown +
                                        ", which is outside the source folder"});
    }
  }
  return inside;
}

}  // namespace qvapkg::compiler
