// The mini-app that `qvapkg create` writes: small, complete, and built and
// served as it is, so that a new author starts from something that works.
#ifndef QVAPKG_TOOLS_COMMANDS_STARTER_APP_H_
#define QVAPKG_TOOLS_COMMANDS_STARTER_APP_H_

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qvapkg::tool {

// Relative path ("/" separated) and text of each file, for an app whose
// title is the given name; with a package.json and a tsconfig.json that
// type-check it against the declarations at that path, when one is given.
std::vector<std::pair<std::string, std::string>> StarterAppFiles(
    const std::string& title, const std::filesystem::path& declarations = {});

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_COMMANDS_STARTER_APP_H_
