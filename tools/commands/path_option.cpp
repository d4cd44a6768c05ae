/*
 * Lets CLI11 options fill std::filesystem::path targets from UTF-8 text. Both overloads register a
 * callback that holds the target by reference and writes to it during the parse.
 */
#include "commands/path_option.h"

#include "platform/path_bytes.h"

namespace qvapkg::tool {

CLI::Option* AddPathOption(CLI::App& command, std::string name, std::filesystem::path& path,
                           std::string description) {
  return command.add_option_function<std::string>(
      std::move(name), [&path](const std::string& text) { path = PathFromUtf8(text); },
      std::move(description));
}

CLI::Option* AddPathOption(CLI::App& command, std::string name,
                           std::vector<std::filesystem::path>& paths, std::string description) {
  return command.add_option_function<std::vector<std::string>>(
      std::move(name),
      [&paths](const std::vector<std::string>& texts) {
        // Given values replace what the vector held, rather than being added to it.
        paths.clear();
        for (const std::string& text : texts) paths.push_back(PathFromUtf8(text));
      },
      std::move(description));
}

}  // namespace qvapkg::tool
