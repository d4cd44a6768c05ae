#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "new_file.h"
#include "package_writer.h"

namespace qvapkg::tool {

NewFileResult CreateNewFile(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access, std::string& error) {
  const mode_t mode = access == FileAccess::kOwnerOnly ? 0600 : 0644;
  // O_EXCL fails on any existing name, a dangling link included, so nothing
  // is ever written through a link.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return NewFileResult::kExists;
    error = "\"" + PathBytes(path) + "\": cannot create it: " + std::strerror(errno);
    return NewFileResult::kFailed;
  }
  const auto fail = [&](const char* what) {
    error = "\"" + PathBytes(path) + "\": cannot " + what + ": " + std::strerror(errno);
    close(fd);
    unlink(path.c_str());
    return NewFileResult::kFailed;
  };
  // The umask may only take bits away; an owner-only file gets exactly 0600
  // even under an odd umask that would leave the owner locked out.
  if (access == FileAccess::kOwnerOnly && fchmod(fd, mode) != 0) return fail("set its mode");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail("write it");
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (close(fd) != 0) {
    error = "\"" + PathBytes(path) + "\": cannot write it: " + std::strerror(errno);
    unlink(path.c_str());
    return NewFileResult::kFailed;
  }
  return NewFileResult::kCreated;
}

}  // namespace qvapkg::tool
