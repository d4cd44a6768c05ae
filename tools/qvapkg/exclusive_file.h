// The few file calls behind OutputFile, implemented once with POSIX calls
// and once with Win32 calls: creating a file that must not exist yet,
// writing it, and renaming it over another.
#ifndef QVAPKG_TOOLS_EXCLUSIVE_FILE_H_
#define QVAPKG_TOOLS_EXCLUSIVE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qvapkg::tool {

// A file this process created; invalid until CreateExclusiveFile succeeded.
struct ExclusiveFile {
  std::intptr_t handle = -1;
  bool valid() const { return handle != -1; }
};

enum class ExclusiveCreate { kCreated, kExists, kFailed };

// Creates path for writing, only if nothing (not even a dangling link)
// exists there: O_CREAT | O_EXCL | O_NOFOLLOW, or CREATE_NEW.  kExists
// when something does, kFailed with a reason for any other failure.  An
// owner-only file (a private key) is readable by its owner alone from the
// moment it exists: mode 0600, or an access list of the owner only.
ExclusiveCreate CreateExclusiveFile(const std::filesystem::path& path, ExclusiveFile& file,
                                    std::string& reason, bool owner_only = false);

bool WriteExclusiveFile(ExclusiveFile& file, const char* data, std::size_t size,
                        std::string& reason);

// Closes the file; false with a reason when the system reports that what
// was written did not reach it.
bool CloseExclusiveFile(ExclusiveFile& file, std::string& reason);

// Renames from to to, replacing a file at to in one step.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                std::string& reason);

// Renames from to to only if nothing exists at to; taken tells that
// something did.  The file at from is gone after success.
bool RenameWithoutReplacing(const std::filesystem::path& from,
                            const std::filesystem::path& to, bool& taken,
                            std::string& reason);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_EXCLUSIVE_FILE_H_
