// qvapkg: builds, packs, inspects and serves mini-app packages.
#include <CLI/CLI.hpp>

#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app{
      "Builds, packs, inspects and serves qvapkg mini-app packages.\n"
      "See docs/qvapkg-command.md for details."};
  app.name("qvapkg");
  app.require_subcommand(1);
  // The subcommands keep a reference to this and set it from their callbacks, which run inside
  // CLI11_PARSE.
  int exit_status = 0;
  qvapkg::tool::AddBuildCommand(app, exit_status);
  qvapkg::tool::AddPackCommand(app, exit_status);
  qvapkg::tool::AddListCommand(app, exit_status);
  qvapkg::tool::AddExtractCommand(app, exit_status);
  qvapkg::tool::AddServeCommand(app, exit_status);
  qvapkg::tool::AddExportCommand(app, exit_status);
  qvapkg::tool::AddSignCommand(app, exit_status);
  qvapkg::tool::AddVerifyCommand(app, exit_status);
  qvapkg::tool::AddKeygenCommand(app, exit_status);
  // On a parse error or a request for help the macro prints the text and returns from main itself,
  // so the line below is reached only after a successful parse.
  CLI11_PARSE(app, argc, argv);
  return exit_status;
}
