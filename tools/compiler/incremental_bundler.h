// The script bundler of serve --watch: npm's esbuild, run by node, keeps the
// app's scripts from one build to the next and bundles again only what a
// save changed, reading straight from the source folder through a resolver
// that refuses every file outside it (incremental-bundler.js).  Without
// node and that esbuild, every build runs esbuild afresh on a copy of the
// scripts (BundleServiceScripts).
#ifndef QVAPKG_TOOLS_COMPILER_INCREMENTAL_BUNDLER_H_
#define QVAPKG_TOOLS_COMPILER_INCREMENTAL_BUNDLER_H_

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compiler/compile_error.h"
#include "compiler/private_folder.h"
#include "compiler/script_bundler.h"
#include "compiler/source_tree.h"
#include "platform/child_process.h"

namespace qvapkg::compiler {

// The variable that names the folder of npm's esbuild package (the one
// with its package.json), whose JavaScript interface can rebuild.
inline constexpr const char* kEsbuildPackageVariable = "QVAPKG_ESBUILD_API";

class IncrementalBundler {
 public:
  // source: the folder whose scripts it bundles; leave_out: folders below
  // it that are no part of the app, as BuildFromFolder takes them.
  IncrementalBundler(std::filesystem::path source, std::vector<std::filesystem::path> leave_out);
  IncrementalBundler(const IncrementalBundler&) = delete;
  IncrementalBundler& operator=(const IncrementalBundler&) = delete;

  // Whether node and npm's esbuild package can be had (kEsbuildPackageVariable
  // names the package); when not, Bundle always fails and the caller
  // bundles afresh.
  static bool Available();

  // Files saved since the last call of Bundle (relative to the source
  // folder), or everything: what lets the bundler keep where imports led.
  void NoteSaved(const std::set<std::string>& paths, bool everything);

  // Bundles the scripts from the source folder.  On failure adds every
  // problem, at its file, line and column, to errors and returns false; a
  // bundler that stopped answering is started again at the next call.
  bool Bundle(const SourceTree& sources, const ServiceScripts& scripts, BundledScript& out,
              CompileErrors& errors);

 private:
  bool StartBundler(std::string& error);

  std::filesystem::path source_;
  std::vector<std::filesystem::path> leave_out_;
  PrivateFolder folder_;  // what the bundler writes to its standard error
  int starts_ = 0;
  std::set<std::string> saved_;
  bool everything_saved_ = true;
  // The last good bundle and the entry it started from: a save of no
  // script (a template, a style) takes it again without asking esbuild.
  std::string last_entry_;
  BundledScript last_bundle_;
  ChildSession bundler_;
};

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_INCREMENTAL_BUNDLER_H_
