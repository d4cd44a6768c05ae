// The build of a source folder as the qvapkg command runs it: compile, report
// each problem on a line of its own, write the package only when there is none.
#ifndef QVAPKG_TOOLS_BUILD_FOLDER_BUILD_H_
#define QVAPKG_TOOLS_BUILD_FOLDER_BUILD_H_

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/app_compiler.h"

namespace qvapkg::compiler {

// Reads and compiles the folder, leaving out the paths in leave_out (the
// build's own output, the package folder a server installs builds into).
// Static files stay on disk, listed in package.files.  On failure returns
// false with one line per problem in messages, each "SRC/file:line:column:
// message" so that editors and terminals can jump to it.  notes, when given,
// receives what the walk left out; templates, when given, the text of every
// .qvml file of a good build, by its path in the folder, to show the code
// of a template's error at run time.  bundler, when given, bundles the
// scripts straight from the folder, which then reads no file of its
// node_modules itself.
bool BuildFromFolder(const std::filesystem::path& source,
                     tool::PackageContents& package,
                     std::vector<std::string>& messages,
                     const std::vector<std::filesystem::path>& leave_out = {},
                     std::vector<std::string>* notes = nullptr,
                     SourceTree* templates = nullptr,
                     IncrementalBundler* bundler = nullptr);

// `qvapkg build SRC -o FILE`: the exit status (0 when the package was
// written, 1 otherwise).  Problems go to err, with an output that is a
// link, not a regular file or one of the sources refused before anything
// is read; an existing FILE is left untouched when the build fails.
int RunBuild(const std::filesystem::path& source,
             const std::filesystem::path& output, std::ostream& out,
             std::ostream& err);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_BUILD_FOLDER_BUILD_H_
