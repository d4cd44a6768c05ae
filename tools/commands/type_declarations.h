// The TypeScript declarations of the app API that the tool ships
// (types/qvapkg.d.ts), and the files of a new app that use them.
#ifndef QVAPKG_TOOLS_COMMANDS_TYPE_DECLARATIONS_H_
#define QVAPKG_TOOLS_COMMANDS_TYPE_DECLARATIONS_H_

#include <filesystem>
#include <string>

namespace qvapkg::tool {

// The declarations file: the installed one relative to the program (an
// installed tool never picks up a build tree), else the source tree's this
// build was made from.  Empty when neither exists.
std::filesystem::path FindTypeDeclarations();

// A tsconfig.json that type-checks the app's .js and .ts files (checkJs)
// against the declarations at the given path, without emitting anything.
std::string AppTsconfig(const std::filesystem::path& declarations);

// A package.json for the app named name: private, with TypeScript as its
// one development dependency and "typecheck" as a script.
std::string AppPackageJson(const std::string& name);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_COMMANDS_TYPE_DECLARATIONS_H_
