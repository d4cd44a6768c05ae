// Who besides its owner may read a file: what a private key must not allow.
#ifndef QVAPKG_TOOLS_PLATFORM_FILE_READERS_H_
#define QVAPKG_TOOLS_PLATFORM_FILE_READERS_H_

#include <filesystem>
#include <string>

namespace qvapkg::tool {

// Empty when only the file's owner can reach it, otherwise who else can, in
// a phrase for a person ("permissions 0644: its group and everyone can
// reach it").  On POSIX that is any permission bit for the group or others, as
// ssh requires of a private key; on Windows an entry of the file's access
// list that lets any account but the owner, SYSTEM and Administrators read
// it, or no access list at all.  False, with a reason, when the file's
// permissions cannot be read.  Links are followed: the key is what counts.
bool OtherReaders(const std::filesystem::path& file, std::string& others,
                  std::string& reason);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_FILE_READERS_H_
