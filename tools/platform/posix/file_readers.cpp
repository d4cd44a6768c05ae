/*
 * Tells from a file's permission bits whether its group or everyone can reach it, and words that
 * for a message.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_readers.h"

namespace qvapkg::tool {

bool OtherReaders(const std::filesystem::path& file, std::string& others,
                  std::string& reason) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  const mode_t mode = info.st_mode & 07777;
  others.clear();
  // An empty others means that only the owner has bits. Mode 0640 goes on and gives "permissions
  // 0640: its group can reach it".
  if ((mode & 077) == 0) return true;
  const bool group = (mode & 070) != 0;
  const bool world = (mode & 007) != 0;
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
  others = std::string("permissions ") + octal + ": " +
           (group && world ? "its group and everyone" : group ? "its group" : "everyone") +
           " can reach it";
  return true;
}

}  // namespace qvapkg::tool
