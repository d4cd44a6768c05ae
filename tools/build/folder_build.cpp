/*
 * Compiles a source folder into a package in memory and, for the build command, writes it to a
 * file. BuildFromFolder reads the folder first and compiles only what was read; its problems come
 * back as text lines. RunBuild checks the output path before that, prints the notes and problems,
 * and writes only after a successful compile.
 */
#include "build/folder_build.h"

#include "compiler/app_compiler.h"
#include "compiler/compile_error.h"
#include "compiler/source_tree.h"
#include "platform/new_file.h"
#include "util/edit_trace.h"

namespace qvapkg::compiler {

bool BuildFromFolder(const std::filesystem::path& source,
                     tool::PackageContents& package,
                     std::vector<std::string>& messages,
                     const std::vector<std::filesystem::path>& leave_out,
                     std::vector<std::string>* notes, SourceTree* templates,
                     IncrementalBundler* bundler) {
  package = tool::PackageContents{};
  SourceFolder folder;
  std::string error;
  // The packages reach the bundle only through the bundler, which reads
  // what the scripts import and nothing else.
  std::vector<std::filesystem::path> walk_leaves_out = leave_out;
  if (bundler != nullptr) walk_leaves_out.push_back(source / "node_modules");
  if (!ReadSourceFolder(source, walk_leaves_out, folder, error)) {
    // A folder that cannot be read gives this one message, and notes is left as the caller passed
    // it.
    messages.push_back(OneLine(error));
    return false;
  }
  tool::TraceEdit("folder read");
  // Handed over before compiling, so the caller gets the notes even when the compile fails.
  if (notes != nullptr) *notes = std::move(folder.notes);
  CompileErrors errors;
  if (CompileApp(folder, package, errors, bundler)) {
    if (templates != nullptr) {
      templates->clear();
      for (auto& [path, text] : folder.texts) {
        // The texts are moved out, which is possible only because CompileApp has finished with the
        // folder.
        if (path.ends_with(".qvml")) templates->emplace(path, std::move(text));
      }
    }
    return true;
  }
  for (CompileError e : errors) {
    // The lookup needs the path inside the folder, so it comes before e.file is rewritten: with
    // source "./app", "pages/a.qvml" becomes "app/pages/a.qvml". An error in a file without a
    // stored text is formatted without one.
    const auto text = folder.texts.find(e.file);
    e.file = (source / e.file).lexically_normal().generic_string();
    messages.push_back(
        FormatCompileErrorWithFrame(e, text == folder.texts.end() ? nullptr : &text->second));
  }
  return false;
}

int RunBuild(const std::filesystem::path& source,
             const std::filesystem::path& output, std::ostream& out,
             std::ostream& err) {
  std::string error;
  if (!tool::CheckOutputPath(output, error) ||
      !tool::CheckOutputIsNoInput(source, output, error)) {
    err << error << "\nbuild failed: nothing written\n";
    return 1;
  }
  tool::PackageContents package;
  std::vector<std::string> messages;
  std::vector<std::string> notes;
  // The output is left out of the walk, so a package from an earlier build inside the source
  // folder does not become part of the new one.
  const bool built = BuildFromFolder(source, package, messages, {output}, &notes);
  for (const std::string& note : notes) err << note << "\n";
  if (!built) {
    for (const std::string& line : messages) err << line << "\n";
    err << "build failed: " << messages.size()
        << (messages.size() == 1 ? " problem" : " problems") << ", nothing written\n";
    return 1;
  }
  if (!tool::WritePackageContents(output, package, error)) {
    err << error << "\nbuild failed: nothing written\n";
    return 1;
  }
  out << "wrote " << tool::PathBytes(output) << " (" << package.size() << " entries)\n";
  return 0;
}

}  // namespace qvapkg::compiler
