/*
 * Reads a source folder, compiles it and writes the resulting package file, reporting the outcome
 * as an exit code of 0 or 1. Problems travel as one-line texts: BuildFromFolder appends them to
 * messages and returns false, and RunBuild prints and counts them. The output path is not touched
 * until the whole compile has succeeded.
 */
#include "compiler/build_command.h"

#include "compiler/app_compiler.h"
#include "compiler/compile_error.h"
#include "compiler/source_tree.h"

namespace qvapkg::compiler {

bool BuildFromFolder(const std::filesystem::path& source, PackageEntries& entries,
                     std::vector<std::string>& messages) {
  entries.clear();
  SourceTree tree;
  std::string error;
  if (!ReadSourceTree(source, tree, error)) {
    messages.push_back(OneLine(error));
    return false;
  }
  CompileErrors errors;
  if (CompileApp(tree, entries, errors)) return true;
  // Taken by value because the path is rewritten: with source "demo", the file "pages/a.js" is
  // reported as "demo/pages/a.js".
  for (CompileError e : errors) {
    e.file = (source / e.file).lexically_normal().generic_string();
    messages.push_back(FormatCompileError(e));
  }
  return false;
}

int RunBuild(const std::filesystem::path& source,
             const std::filesystem::path& output, std::ostream& out,
             std::ostream& err) {
  PackageEntries entries;
  std::vector<std::string> messages;
  if (!BuildFromFolder(source, entries, messages)) {
    for (const std::string& line : messages) err << line << "\n";
    err << "build failed: " << messages.size()
        << (messages.size() == 1 ? " problem" : " problems") << ", nothing written\n";
    return 1;
  }
  std::string error;
  if (!tool::WritePackageFile(output, entries, error)) {
    err << error << "\n";
    return 1;
  }
  out << "wrote " << output.string() << " (" << entries.size() << " entries)\n";
  return 0;
}

}  // namespace qvapkg::compiler
