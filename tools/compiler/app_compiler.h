// Compiles a mini-app's source tree into the entries of its package: the
// configuration, the service script, the page frame, one HTML file per page
// holding its style script, and the static files.
#ifndef QVAPKG_TOOLS_COMPILER_APP_COMPILER_H_
#define QVAPKG_TOOLS_COMPILER_APP_COMPILER_H_

#include "compiler/compile_error.h"
#include "compiler/source_tree.h"
#include "package_io/package_writer.h"

namespace qvapkg::compiler {

// A compiled package, in the form the package writer writes.
using tool::PackageEntries;

// On success fills entries and returns true.  Otherwise returns false with
// every problem found in errors, and entries stays empty: a faulty source
// produces nothing.
bool CompileApp(const SourceTree& sources, PackageEntries& entries,
                CompileErrors& errors);

class IncrementalBundler;

// The same for a folder read from disk: its static files are not read but
// listed in package.files, to be copied while the package is written (the
// tab bar's icons aside, which the configuration holds).  bundler, when
// given, bundles the scripts (serve --watch's, which keeps them between
// builds).
bool CompileApp(const SourceFolder& folder, tool::PackageContents& package,
                CompileErrors& errors, IncrementalBundler* bundler = nullptr);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_APP_COMPILER_H_
