// A mini-app's source files, read from a folder into memory.
#ifndef QVAPKG_TOOLS_COMPILER_SOURCE_TREE_H_
#define QVAPKG_TOOLS_COMPILER_SOURCE_TREE_H_

#include <filesystem>
#include <map>
#include <string>

namespace qvapkg::compiler {

// Relative path ("pages/todo/todo.qvml", "/" separated) to the file's bytes.
using SourceTree = std::map<std::string, std::string>;

// Reads every regular file below root, skipping names that begin with "."
// (editor and version-control files).  On failure returns false with a
// message in error.
bool ReadSourceTree(const std::filesystem::path& root, SourceTree& tree,
                    std::string& error);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_SOURCE_TREE_H_
