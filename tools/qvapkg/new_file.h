// Files that qvapkg writes only where nothing stood before: created
// exclusively (never through a link, never over an existing file), and
// replaced only by renaming a complete new file into place.
#ifndef QVAPKG_TOOLS_NEW_FILE_H_
#define QVAPKG_TOOLS_NEW_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace qvapkg::tool {

enum class FileAccess {
  kShared,     // readable by others, as the umask allows
  kOwnerOnly,  // readable and writable by the owner alone (a private key)
};

enum class NewFileResult {
  kCreated,
  kExists,  // something, perhaps a link, already has the name; untouched
  kFailed,
};

// Creates path, which must not exist, and writes bytes to it.  On kFailed
// the error names the path, and a file this call created is removed again.
NewFileResult CreateNewFile(const std::filesystem::path& path,
                            std::string_view bytes, FileAccess access,
                            std::string& error);

// Writes bytes to a new temporary file beside path and renames it over
// path, so that readers see the old content or the new, never a part.  The
// caller has decided that whatever stands at path may be replaced.
bool ReplaceWithNewFile(const std::filesystem::path& path, std::string_view bytes,
                        std::string& error);

// A name for a new sibling of path that nothing has yet: path's file name,
// then ".", then tag, then a random number.
std::filesystem::path UnusedSiblingName(const std::filesystem::path& path,
                                        std::string_view tag);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_NEW_FILE_H_
