// The subcommands of qvapkg.  Each one registers itself on the application
// and, when it runs, stores its exit status.
#ifndef QVAPKG_TOOLS_COMMANDS_H_
#define QVAPKG_TOOLS_COMMANDS_H_

#include <CLI/CLI.hpp>

namespace qvapkg::tool {

void AddBuildCommand(CLI::App& app, int& exit_status);
void AddPackCommand(CLI::App& app, int& exit_status);
void AddListCommand(CLI::App& app, int& exit_status);
void AddExtractCommand(CLI::App& app, int& exit_status);
void AddServeCommand(CLI::App& app, int& exit_status);
void AddExportCommand(CLI::App& app, int& exit_status);
void AddSignCommand(CLI::App& app, int& exit_status);
void AddVerifyCommand(CLI::App& app, int& exit_status);
void AddKeygenCommand(CLI::App& app, int& exit_status);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_COMMANDS_H_
