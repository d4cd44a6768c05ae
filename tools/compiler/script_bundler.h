// Turns a mini-app's scripts into the one service script of its package:
// every page, component and app script with what it imports or requires
// (ES modules, TypeScript, packages from the source folder's node_modules)
// bundled by esbuild, run as a child process on a private copy of the
// source folder's script files, so that it never reads anything else.
#ifndef QVAPKG_TOOLS_COMPILER_SCRIPT_BUNDLER_H_
#define QVAPKG_TOOLS_COMPILER_SCRIPT_BUNDLER_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/compile_error.h"
#include "compiler/source_tree.h"

namespace qvapkg::compiler {

struct ServiceScripts {
  std::string app;  // "app.js" or "app.ts"; empty when the app has none
  // Component ("components/card/card") and its script, in the order of use;
  // they load after the app's script and before the pages.
  std::vector<std::pair<std::string, std::string>> components;
  // Page route ("pages/a/a") and its script ("pages/a/a.ts"), in app.json order.
  std::vector<std::pair<std::string, std::string>> pages;
};

struct BundledScript {
  std::string script;      // ends by naming its map at /app-service.js.map
  std::string source_map;  // version 3, sources relative to the source root
};

// Whether a source file is a script or data that scripts may import, and so
// goes to the bundler.
bool IsScriptInput(std::string_view path);

// Whether a path lies in the source folder's node_modules, whose files
// reach the package only through the scripts that import them.
bool IsInNodeModules(std::string_view path);

// Bundles the scripts.  On failure adds every problem the bundler reports,
// at its file, line and column, to errors and returns false.
bool BundleServiceScripts(const SourceTree& sources, const ServiceScripts& scripts,
                          BundledScript& out, CompileErrors& errors);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_SCRIPT_BUNDLER_H_
