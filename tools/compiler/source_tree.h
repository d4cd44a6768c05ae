// A mini-app's source folder as the compiler sees it: the texts it reads
// (app.json, scripts, templates, styles, page settings) in memory, and the
// static files it takes as they are (images, fonts, data) listed by path,
// to be copied into the package only while it is written.
#ifndef QVAPKG_TOOLS_COMPILER_SOURCE_TREE_H_
#define QVAPKG_TOOLS_COMPILER_SOURCE_TREE_H_

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "package_io/package_writer.h"

namespace qvapkg::compiler {

// Relative path ("pages/todo/todo.qvml", "/" separated) to the file's bytes.
using SourceTree = std::map<std::string, std::string>;

// Relative path to the file on disk; its entry name is "/" + the path.
using StaticFiles = std::map<std::string, tool::PackageSource>;

struct SourceFolder {
  SourceTree texts;
  StaticFiles statics;
  std::vector<std::string> notes;  // what the walk left out, one line each
};

// True for the files the compiler reads as text, by their extension; every
// other file is a static file.
bool IsSourceText(std::string_view path);

// Walks root the way pack does: links are followed when they lead to a place
// inside root, and one that leads outside it, nowhere or into a loop is an
// error naming it, as is a folder that cannot be listed or a text that
// cannot be read.  Names that begin with "." (editor and version-control
// files) and the paths in leave_out (the build's own output, the package
// folder it serves from) are left out.
bool ReadSourceFolder(const std::filesystem::path& root,
                      const std::vector<std::filesystem::path>& leave_out,
                      SourceFolder& folder, std::string& error);

// The same walk with every file read into tree, static files too.
bool ReadSourceTree(const std::filesystem::path& root, SourceTree& tree,
                    std::string& error);

// Reads one file whole; false with a message naming it.
bool ReadSourceFile(const std::filesystem::path& file, std::string& bytes,
                    std::string& error);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_SOURCE_TREE_H_
