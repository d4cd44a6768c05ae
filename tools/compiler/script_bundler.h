// Turns a mini-app's scripts into the one service script of its package:
// every page, component and app script with what it imports or requires
// (ES modules, TypeScript, packages from the source folder's node_modules)
// bundled by esbuild, run as a child process on a private copy of the
// source folder's script files, so that it never reads anything else.
#ifndef QVAPKG_TOOLS_COMPILER_SCRIPT_BUNDLER_H_
#define QVAPKG_TOOLS_COMPILER_SCRIPT_BUNDLER_H_

#include <chrono>
#include <cstdint>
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

class IncrementalBundler;

// Bundles the scripts: with incremental when given (serve --watch's, which
// keeps what it read from one build to the next), else with esbuild run
// afresh on a copy of the scripts.  On failure adds every problem the
// bundler reports, at its file, line and column, to errors and returns
// false.
bool BundleServiceScripts(const SourceTree& sources, const ServiceScripts& scripts,
                          BundledScript& out, CompileErrors& errors,
                          IncrementalBundler* incremental = nullptr);

// What both ways of bundling share.
// The bundler gets this long; a build of thousands of modules takes a
// fraction of it.
inline constexpr std::chrono::seconds kBundleTimeLimit{60};
// And this much memory: many times what a large app's build takes, and a
// bound on a script that imports a file without end ("/dev/zero").
inline constexpr std::uint64_t kBundleMemoryLimit = std::uint64_t{2} << 30;

// The script that starts the bundle: it defines each app, component and
// page script as a module of the runtime, each required by its path below
// folder ("./app/", where the scripts lie), and starts the app and its
// pages in order.
std::string EntryScript(const ServiceScripts& scripts, std::string_view folder);

// A bundle's map comment, made to name the map where the package serves it.
void PointAtServedMap(std::string& script);

// A bundler's problem at no file, at the entry or at a file outside the
// source folder is the build's, not the author's: it is put at app.json.
void BlameTheBuild(const SourceTree& sources, CompileError& error);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_SCRIPT_BUNDLER_H_
