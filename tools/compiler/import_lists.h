// What each of the app's scripts imports, as the bundler found it, written
// into the service script so that serve --watch can reload only the pages
// that use a saved module.
#ifndef QVAPKG_TOOLS_COMPILER_IMPORT_LISTS_H_
#define QVAPKG_TOOLS_COMPILER_IMPORT_LISTS_H_

#include <string>

#include "compiler/source_tree.h"

namespace qvapkg::compiler {

// Puts a call __qvImports__({"pages/a/a.js": ["utils/x.js"], ...}) at the
// end of script, before its map comment: every file of sources that
// esbuild's metafile lists, with the files of sources it imports.  The
// metafile names files relative to the source folder (the working folder
// of both bundlers); a metafile that cannot be read adds nothing, as
// CheckBundlerInputs reports it.
void AddImportLists(std::string& script, const std::string& metafile, const SourceTree& sources);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_IMPORT_LISTS_H_
