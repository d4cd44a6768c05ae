// CheckBundlerInputs on an arbitrary list of what the bundler read: the
// imports of a source folder, as esbuild's metafile names them.  Whatever
// the list, the check either accepts it, and then every input lies below the
// copy of the source folder, or refuses it with errors in the folder's
// files or app.json.  Nesting is bounded before parsing, so no list may
// overflow the stack.  The import lists that the same metafile gives the
// service script go in before its map comment, as one call that no
// "<" can end early.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "compiler/bundler_inputs.h"
#include "compiler/import_lists.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The copy of a source folder the check compares against, made once.
struct Copy {
  Copy() {
    root = fs::temp_directory_path() / ("qvapkg-bundler-inputs-fuzz-" + std::to_string(::rand()));
    fs::create_directories(root / "app/pages/a");
    fs::create_directories(root / "app/node_modules/m");
    std::ofstream(root / "app/pages/a/a.js") << "require('m');";
    std::ofstream(root / "app/node_modules/m/index.js") << "module.exports = 1;";
    std::ofstream(root / "entry.js") << "require('./app/pages/a/a.js');";
  }
  ~Copy() { fs::remove_all(root); }
  fs::path root;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Copy copy;
  static const qvapkg::compiler::SourceTree sources = {
      {"pages/a/a.js", "require('m');"}, {"node_modules/m/index.js", "module.exports = 1;"}};
  const std::string metafile(reinterpret_cast<const char*>(data), size);
  qvapkg::compiler::CompileErrors errors;
  const bool accepted = qvapkg::compiler::CheckBundlerInputs(
      metafile, copy.root / "app", copy.root / "entry.js", sources, errors);
  Check(accepted == errors.empty());
  const std::string bundle = "run();\n//# sourceMappingURL=app-service.js.map\n";
  std::string with_lists = bundle;
  qvapkg::compiler::AddImportLists(with_lists, metafile, sources);
  const std::size_t added = with_lists.size() - bundle.size();
  Check(with_lists.rfind("run();\n", 0) == 0 && with_lists.substr(7 + added) == bundle.substr(7));
  const std::string call = with_lists.substr(7, added);
  Check(call.empty() || (call.rfind("typeof __qvImports__", 0) == 0 && call.find('<') == std::string::npos &&
                         call.find('\n') == call.size() - 1));
  for (const qvapkg::compiler::CompileError& error : errors) {
    Check(error.file == "app.json" || sources.contains(error.file));
    Check(error.line >= 0 && error.column >= 0);
  }
  if (!accepted) return 0;
  // Accepted: the oracle reads the list again and finds each input inside.
  Json::Value meta;
  Json::Reader reader;
  Check(reader.parse(metafile, meta, false));
  const fs::path app = fs::canonical(copy.root / "app");
  for (const std::string& name : meta["inputs"].getMemberNames()) {
    if (name.rfind("(disabled):", 0) == 0) continue;
    const fs::path listed(std::u8string(name.begin(), name.end()));
    const fs::path real =
        fs::weakly_canonical(listed.is_absolute() ? listed : copy.root / "app" / listed);
    const std::string text = real.string();
    Check(real == fs::canonical(copy.root / "entry.js") ||
          text.rfind(app.string() + "/", 0) == 0);
  }
  return 0;
}
