// qvapkg build SRC -o FILE
#include <filesystem>
#include <iostream>
#include <memory>

#include "build/folder_build.h"
#include "build/type_check.h"
#include "commands/commands.h"
#include "commands/path_option.h"

namespace qvapkg::tool {
namespace {

struct BuildOptions {
  std::filesystem::path source;
  std::filesystem::path output;
  bool typecheck = false;
};

}  // namespace

void AddBuildCommand(CLI::App& app, int& exit_status) {
  // The parser keeps references to these fields and fills them after this function has returned.
  // The callback's copy of the pointer keeps them alive until then.
  auto options = std::make_shared<BuildOptions>();
  CLI::App* command = app.add_subcommand(
      "build", "Compiles the mini-app source folder SRC into the package FILE");
  AddPathOption(*command, "SRC", options->source,
                "Source folder: app.json, app.js, app.qvss, pages/...")
      ->required();
  AddPathOption(*command, "-o,--output", options->output, "Package file to write")->required();
  command->add_flag("--typecheck", options->typecheck,
                    "Type-check the scripts with the TypeScript compiler (tsc, from "
                    "SRC/node_modules or the PATH) against SRC/tsconfig.json first");
  command->callback([options, &exit_status] {
    // Without the flag the && stops at once, so an app that does not ask for the check needs
    // neither tsc nor a tsconfig.json. A failed check returns before RunBuild is called, which is
    // why the message can say that nothing was written.
    if (options->typecheck && !compiler::RunTypeCheck(options->source, std::cerr)) {
      std::cerr << "build failed: nothing written\n";
      exit_status = 1;
      return;
    }
    exit_status =
        compiler::RunBuild(options->source, options->output, std::cout, std::cerr);
  });
}

}  // namespace qvapkg::tool
