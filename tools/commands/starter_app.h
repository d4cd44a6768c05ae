// The mini-app that `qvapkg create` writes: small, complete, and built and
// served as it is, so that a new author starts from something that works.
#ifndef QVAPKG_TOOLS_COMMANDS_STARTER_APP_H_
#define QVAPKG_TOOLS_COMMANDS_STARTER_APP_H_

#include <string>
#include <utility>
#include <vector>

namespace qvapkg::tool {

// Relative path ("/" separated) and text of each file, for an app whose
// title is the given name.
std::vector<std::pair<std::string, std::string>> StarterAppFiles(const std::string& title);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_COMMANDS_STARTER_APP_H_
