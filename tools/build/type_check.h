// `qvapkg build --typecheck`: the app's scripts checked by the TypeScript
// compiler against its tsconfig.json before the build.
#ifndef QVAPKG_TOOLS_BUILD_TYPE_CHECK_H_
#define QVAPKG_TOOLS_BUILD_TYPE_CHECK_H_

#include <filesystem>
#include <ostream>

namespace qvapkg::compiler {

// Runs tsc --noEmit over the source folder: the app's own
// node_modules/.bin/tsc when it has one, else tsc on the PATH.  Its report
// goes to err.  False when it found problems, or when there is no tsc (err
// then says how to install it) or no tsconfig.json (and how to get one).
bool RunTypeCheck(const std::filesystem::path& source, std::ostream& err);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_BUILD_TYPE_CHECK_H_
