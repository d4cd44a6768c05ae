#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/new_file.h"

namespace qvapkg::tool {

NewFileResult CreateExclusiveFile(const std::filesystem::path& path, ExclusiveFile& file,
                                  std::string& reason, FileAccess access) {
  const bool owner_only = access == FileAccess::kOwnerOnly;
  // The mode is the usual one for a file a user writes; the umask applies.
  const int fd = open(path.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      owner_only ? 0600 : 0666);
  if (fd < 0) {
    if (errno == EEXIST) return NewFileResult::kExists;
    reason = std::strerror(errno);
    return NewFileResult::kFailed;
  }
  // An odd umask could take the owner's own bits away; the mode only ever
  // narrows from 0600, so there is no moment when others could open it.
  if (owner_only && fchmod(fd, 0600) != 0) {
    reason = std::strerror(errno);
    close(fd);
    unlink(path.c_str());
    return NewFileResult::kFailed;
  }
  file.handle = fd;
  return NewFileResult::kCreated;
}

bool WriteExclusiveFile(ExclusiveFile& file, const char* data, std::size_t size,
                        std::string& reason) {
  while (size > 0) {
    const ssize_t written = write(static_cast<int>(file.handle), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CloseExclusiveFile(ExclusiveFile& file, std::string& reason) {
  if (!file.valid()) return true;
  const int fd = static_cast<int>(file.handle);
  file.handle = -1;
  if (close(fd) != 0 && errno != EINTR) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                std::string& reason) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

bool RenameWithoutReplacing(const std::filesystem::path& from,
                            const std::filesystem::path& to, bool& taken,
                            std::string& reason) {
  // link() never replaces what is there; the temporary name goes after.
  taken = false;
  if (link(from.c_str(), to.c_str()) != 0) {
    taken = errno == EEXIST;
    reason = std::strerror(errno);
    return false;
  }
  unlink(from.c_str());
  return true;
}

}  // namespace qvapkg::tool
