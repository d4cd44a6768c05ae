// qvapkg extract FILE DIR [ENTRY...]
#include <filesystem>
#include <iostream>
#include <memory>

#include "commands/commands.h"
#include "commands/path_option.h"
#include "package_io/package_extractor.h"
#include "util/package_file.h"
#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace {

// Empty patterns stand for the whole package, which is why ENTRY is the one option not marked as
// required.
struct ExtractOptions {
  std::filesystem::path file;
  std::filesystem::path dir;
  std::vector<std::string> patterns;
};

int RunExtract(const ExtractOptions& options) {
  std::vector<std::uint8_t> bytes;
  PackageIndex index;
  std::string error;
  // Reads the whole file, since the extractor takes the entries' contents from memory through the
  // index.
  if (!ReadWholePackage(options.file, bytes, index, error)) {
    std::cerr << "qvapkg extract: " << error << "\n";
    return 1;
  }
  ExtractReport report;
  const bool written =
      ExtractPackage(index, bytes.data(), options.dir, options.patterns, report, error);
  // Printed before the result is tested, so that names refused before a failure are still
  // reported.
  for (const std::string& line : report.refused) {
    std::cerr << "qvapkg extract: " << NativePathText(options.file) << ": " << line << "\n";
  }
  if (!written) {
    std::cerr << "qvapkg extract: " << error << "\n";
    return 1;
  }
  std::cout << "wrote " << report.written << (report.written == 1 ? " file" : " files")
            << " below " << NativePathText(options.dir);
  if (!report.refused.empty()) {
    std::cout << "; " << report.refused.size() << " not written (see above)";
  }
  std::cout << "\n";
  // A refused name makes the exit status 1 although the other entries were written. With 9 written
  // and 1 refused, the output says "wrote 9 files below DIR; 1 not written (see above)" and the
  // status is 1.
  return report.refused.empty() ? 0 : 1;
}

}  // namespace

void AddExtractCommand(CLI::App& app, int& exit_status) {
  auto options = std::make_shared<ExtractOptions>();
  CLI::App* command = app.add_subcommand(
      "extract",
      "Writes the entries of FILE below DIR, or only those that the ENTRY "
      "patterns name, refusing names that would leave DIR");
  AddPathOption(*command, "FILE", options->file, "Package file")->required();
  AddPathOption(*command, "DIR", options->dir, "Folder to write into")->required();
  command->add_option("ENTRY", options->patterns,
                      "Entries to write, by name or shell-style pattern "
                      "(\"pages/*\", \"*.png\"); a folder's name picks "
                      "everything below it");
  // Runs once parsing has filled the options; the captured pointer keeps them alive until then.
  command->callback(
      [options, &exit_status] { exit_status = RunExtract(*options); });
}

}  // namespace qvapkg::tool
