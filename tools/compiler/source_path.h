// Paths that one source file names, such as an <import src> or a
// usingComponents entry: from the source root when they begin with "/",
// otherwise from the folder of the file that names them.
#ifndef QVAPKG_TOOLS_COMPILER_SOURCE_PATH_H_
#define QVAPKG_TOOLS_COMPILER_SOURCE_PATH_H_

#include <string>

namespace qvapkg::compiler {

// Sets path to the "/"-separated source path, with "." and ".." resolved.
// False when the name leaves the source folder or names nothing.
bool ResolveSourcePath(const std::string& from_file, const std::string& name,
                       std::string& path);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_SOURCE_PATH_H_
