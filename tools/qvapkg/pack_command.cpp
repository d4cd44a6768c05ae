// qvapkg pack DIR -o FILE
#include <iostream>
#include <memory>

#include "commands.h"
#include "package_writer.h"

namespace qvapkg::tool {
namespace {

struct PackOptions {
  std::string dir;
  std::string output;
};

// Prints the skipped notes whether or not the package was written, so they are seen before the
// error too. Notes and error go to stderr; stdout gets just the success line. The result is the
// exit status, 0 or 1.
int RunPack(const PackOptions& options) {
  std::vector<std::string> skipped;
  std::string error;
  std::size_t entries = 0;
  const bool written =
      WritePackage(options.dir, options.output, skipped, error, &entries);
  for (const std::string& note : skipped) {
    std::cerr << "qvapkg pack: " << note << "\n";
  }
  if (!written) {
    std::cerr << "qvapkg pack: " << error << "; no package written\n";
    return 1;
  }
  std::cout << "wrote " << options.output << " (" << entries
            << (entries == 1 ? " entry" : " entries") << ")\n";
  return 0;
}

}  // namespace

void AddPackCommand(CLI::App& app, int& exit_status) {
  auto options = std::make_shared<PackOptions>();
  CLI::App* command = app.add_subcommand(
      "pack", "Packs every regular file below DIR into the package FILE");
  command->add_option("DIR", options->dir, "Folder holding the app's files")
      ->required();
  command->add_option("-o,--output", options->output, "Package file to write")
      ->required();
  // Runs during the parse, after AddPackCommand has returned. The lambda's copy of the shared
  // pointer keeps options alive until then, while exit_status is held by reference and must
  // outlive the parse.
  command->callback([options, &exit_status] { exit_status = RunPack(*options); });
}

}  // namespace qvapkg::tool
