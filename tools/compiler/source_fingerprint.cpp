/*
 * Walks the source folder and records size and modification time per regular file without opening
 * any, so two results can be compared to detect a change. Names beginning with a dot are skipped,
 * and such folders are not entered.
 */
#include "compiler/source_fingerprint.h"

#include <system_error>

namespace qvapkg::compiler {

SourceFingerprint TakeSourceFingerprint(const std::filesystem::path& root,
                                        const std::vector<std::filesystem::path>& leave_out) {
  namespace fs = std::filesystem;
  SourceFingerprint fingerprint;
  std::error_code ec;
  std::vector<fs::path> left_out;
  // Both sides of the later comparison are made canonical, so a left-out folder matches however
  // its path was spelled.
  for (const fs::path& path : leave_out) left_out.push_back(fs::weakly_canonical(path, ec));
  fs::recursive_directory_iterator it(root, ec);
  if (ec) return fingerprint;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fingerprint;
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (!left_out.empty() && it->is_directory(ec)) {
      const fs::path real = fs::weakly_canonical(it->path(), ec);
      for (const fs::path& path : left_out) {
        // Must come before the iterator's next increment, which is what would enter the folder.
        if (real == path) it.disable_recursion_pending();
      }
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    FileStamp stamp;
    stamp.size = it->file_size(ec);
    stamp.modified = it->last_write_time(ec);
    fingerprint[fs::relative(it->path(), root, ec).generic_string()] = stamp;
  }
  return fingerprint;
}

}  // namespace qvapkg::compiler
