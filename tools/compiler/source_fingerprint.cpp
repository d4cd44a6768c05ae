#include "compiler/source_fingerprint.h"

#include <system_error>

namespace qvapkg::compiler {

SourceFingerprint TakeSourceFingerprint(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  SourceFingerprint fingerprint;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec);
  if (ec) return fingerprint;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fingerprint;
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      if (it->is_directory(ec)) it.disable_recursion_pending();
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
