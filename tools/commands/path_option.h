// Options and arguments that name files or folders.  CLI11 would turn the
// text into a path in the system's narrow encoding; the tool's command line
// is UTF-8 on every system (on Windows through the code page its manifest
// sets), so the text goes through PathFromUtf8 instead.
#ifndef QVAPKG_TOOLS_COMMANDS_PATH_OPTION_H_
#define QVAPKG_TOOLS_COMMANDS_PATH_OPTION_H_

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace qvapkg::tool {

// path must outlive the parse; it keeps its value when the option is absent.
CLI::Option* AddPathOption(CLI::App& command, std::string name, std::filesystem::path& path,
                           std::string description);
CLI::Option* AddPathOption(CLI::App& command, std::string name,
                           std::vector<std::filesystem::path>& paths, std::string description);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_COMMANDS_PATH_OPTION_H_
