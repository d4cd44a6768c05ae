// The check that nothing from outside the source folder reaches a bundle:
// the bundler lists every file it read (esbuild's metafile), and each must
// be one of the copies of the source folder's files that it was given.
#ifndef QVAPKG_TOOLS_COMPILER_BUNDLER_INPUTS_H_
#define QVAPKG_TOOLS_COMPILER_BUNDLER_INPUTS_H_

#include <filesystem>
#include <string>

#include "compiler/compile_error.h"
#include "compiler/source_tree.h"

namespace qvapkg::compiler {

// Whether every input of metafile (esbuild's, with names relative to
// app_folder, the working folder that holds the copies of sources) is, by
// its real path after links, entry_file or a file below app_folder.  A
// module found elsewhere (a package in a node_modules above the copy,
// "/abs/file.txt", "../../x.txt", a device) is no part of the app: each
// import of it adds an error at the import, in the importing file of
// sources, naming the import and the file it read.  A metafile that is not
// such a list is an error too.
bool CheckBundlerInputs(const std::string& metafile, const std::filesystem::path& app_folder,
                        const std::filesystem::path& entry_file, const SourceTree& sources,
                        CompileErrors& errors);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_BUNDLER_INPUTS_H_
