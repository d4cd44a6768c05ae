// Where an entry of a package may be written when it is extracted: a plain
// relative path below the target folder, or a reason to refuse it.
#ifndef QVAPKG_TOOLS_ENTRY_PATH_H_
#define QVAPKG_TOOLS_ENTRY_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace qvapkg::tool {

// True for the names that pack and build write, that list takes for sound
// and that serve answers: "/" and one or more components joined by "/",
// none of them empty, "." or "..".  Otherwise false, with a reason for a
// person when reason is given.
bool IsPlainEntryName(std::string_view name, std::string* reason = nullptr);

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

#endif  // QVAPKG_TOOLS_ENTRY_PATH_H_
