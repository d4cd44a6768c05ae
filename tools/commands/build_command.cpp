// qvapkg build SRC -o FILE
#include <iostream>
#include <memory>

#include "commands/commands.h"
#include "build/folder_build.h"

namespace qvapkg::tool {
namespace {

struct BuildOptions {
  std::string source;
  std::string output;
};

}  // namespace

void AddBuildCommand(CLI::App& app, int& exit_status) {
  auto options = std::make_shared<BuildOptions>();
  CLI::App* command = app.add_subcommand(
      "build", "Compiles the mini-app source folder SRC into the package FILE");
  command->add_option("SRC", options->source,
                      "Source folder: app.json, app.js, app.qvss, pages/...")
      ->required();
  command->add_option("-o,--output", options->output, "Package file to write")
      ->required();
  command->callback([options, &exit_status] {
    exit_status =
        compiler::RunBuild(options->source, options->output, std::cout, std::cerr);
  });
}

}  // namespace qvapkg::tool
