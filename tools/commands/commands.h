// The subcommands of qvapkg.  Each one registers itself on the application
// and, when it runs, stores its exit status: 0 done, 1 failed.  A command
// line that is wrong in a way only the command can tell throws
// CLI::ValidationError, which qvapkg reports with the usage hint (status 2).
#ifndef QVAPKG_TOOLS_COMMANDS_COMMANDS_H_
#define QVAPKG_TOOLS_COMMANDS_COMMANDS_H_

#include <CLI/CLI.hpp>

namespace qvapkg::tool {

void AddCreateCommand(CLI::App& app, int& exit_status);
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

#endif  // QVAPKG_TOOLS_COMMANDS_COMMANDS_H_
