/*
 * Creates files under names that must be free, finds such names, and replaces existing files by
 * way of OutputFile. CreateNewFile goes through the calls of exclusive_file.h and removes its own
 * file again when writing or closing fails.
 */
#include "new_file.h"

#include <random>
#include <system_error>

#include "exclusive_file.h"
#include "output_file.h"
#include "package_writer.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;

NewFileResult CreateNewFile(const fs::path& path, std::string_view bytes, FileAccess access,
                            std::string& error) {
  ExclusiveFile file;
  std::string reason;
  switch (CreateExclusiveFile(path, file, reason, access == FileAccess::kOwnerOnly)) {
    case ExclusiveCreate::kCreated:
      break;
    case ExclusiveCreate::kExists:
      return NewFileResult::kExists;
    case ExclusiveCreate::kFailed:
      error = "\"" + PathBytes(path) + "\": cannot create it: " + reason;
      return NewFileResult::kFailed;
  }
  const bool written = WriteExclusiveFile(file, bytes.data(), bytes.size(), reason);
  std::string close_reason;
  // Closed even after a failed write, so that the handle is not leaked; the error then names the
  // write's reason, which came first.
  const bool closed = CloseExclusiveFile(file, close_reason);
  if (!written || !closed) {
    error = "\"" + PathBytes(path) + "\": cannot write it: " + (written ? close_reason : reason);
    std::error_code ignored;
    fs::remove(path, ignored);  // ours, and incomplete
    return NewFileResult::kFailed;
  }
  return NewFileResult::kCreated;
}

fs::path UnusedSiblingName(const fs::path& path, std::string_view tag) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::error_code ec;
  for (;;) {
    fs::path candidate = path;
    candidate += "." + std::string(tag) + "-" + std::to_string(random() % 1000000000);
    // symlink_status does not follow links, so a dangling link counts as taken. The name is free
    // only at this moment; whoever creates it must still do so exclusively.
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

bool ReplaceWithNewFile(const fs::path& path, std::string_view bytes, std::string& error) {
  OutputFile output;
  // The first step that fails ends the chain, and its error is the one reported.
  return output.Open(path, error) && output.Write(bytes.data(), bytes.size(), error) &&
         output.Commit(error);
}

}  // namespace qvapkg::tool
