// Files that qvapkg writes only where nothing stood before: created
// exclusively (never through a link, never over an existing file), and
// replaced only by renaming a complete new file into place.  Every file and
// folder the tool creates goes through here.
#ifndef QVAPKG_TOOLS_PLATFORM_NEW_FILE_H_
#define QVAPKG_TOOLS_PLATFORM_NEW_FILE_H_

#include <cstddef>
#include <cstdint>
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

// Creates a new, empty folder named as UnusedSiblingName names it, which
// is then this process's own.  False with the system's reason otherwise.
bool CreateSiblingFolder(const std::filesystem::path& path, std::string_view tag,
                         std::filesystem::path& folder, std::string& reason);

// False, with a reason naming output, when output is something that must
// not be replaced: a link, a folder, a FIFO, a device or a socket.  Nothing
// there, or a regular file, may be written (the file is replaced whole).
bool CheckOutputPath(const std::filesystem::path& output, std::string& error);

// The few system calls beneath the functions here, implemented once in
// platform/posix/new_file.cpp and once in platform/win32/new_file.cpp.  Use
// the functions above and OutputFile rather than these.

// A file this process created; invalid until CreateExclusiveFile succeeded.
struct ExclusiveFile {
  std::intptr_t handle = -1;
  bool valid() const { return handle != -1; }
};

// Creates path for writing, only if nothing (not even a dangling link)
// exists there: O_CREAT | O_EXCL | O_NOFOLLOW, or CREATE_NEW.  kExists
// when something does, kFailed with a reason for any other failure.  An
// owner-only file (a private key) is readable by its owner alone from the
// moment it exists: mode 0600, or an access list of the owner only.
NewFileResult CreateExclusiveFile(const std::filesystem::path& path, ExclusiveFile& file,
                                  std::string& reason, FileAccess access);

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

// An output file (a package, an extracted entry) written under a temporary
// name in its own folder and renamed into place when complete: a reader
// sees the earlier file or the whole new one, never a part, and a failure
// leaves the earlier file as it was.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless Commit put it in place.
  ~OutputFile();

  // Checks output (see CheckOutputPath) and creates a temporary file of a
  // new name beside it, exclusively: nothing that exists there, a link
  // least of all, is opened or truncated.
  bool Open(const std::filesystem::path& output, std::string& error);

  bool Write(const char* data, std::size_t size, std::string& error);

  // Closes the temporary file and renames it to the output, replacing a
  // regular file there.  After a failure the temporary file is gone.
  bool Commit(std::string& error);

  // The same, but only while nothing is at the output: taken tells that
  // something was, which then stays as it is.
  bool CommitWithoutReplacing(bool& taken, std::string& error);

  const std::filesystem::path& temporary_path() const { return temporary_; }

 private:
  // Closes the temporary file, with error naming the output on failure.
  bool Close(std::string& error);
  void Discard();

  std::filesystem::path output_;
  std::filesystem::path temporary_;
  ExclusiveFile file_;
  bool committed_ = false;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_NEW_FILE_H_
