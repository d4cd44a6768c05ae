// Where an entry of a package may be written when it is extracted: a plain
// relative path below the target folder, or a reason to refuse it.
#ifndef QVAPKG_TOOLS_PACKAGE_IO_ENTRY_PATH_H_
#define QVAPKG_TOOLS_PACKAGE_IO_ENTRY_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "rules/entry_names.h"

namespace qvapkg::tool {

// The relative path for an entry name: the name without its one leading "/",
// its components joined again by the file system's separator.  False, with
// a reason for a person, for names that are empty, absolute after that "/",
// that hold a NUL byte or a backslash, that have an empty, "." or ".."
// component, or a component that names a drive ("C:").  Whatever the name,
// a true result is a relative path that stays below the folder it is
// appended to.
bool EntryRelativePath(const std::string& name,
                       std::filesystem::path& relative, std::string& reason);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_IO_ENTRY_PATH_H_
