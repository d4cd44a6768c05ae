/*
 * Goes through the index in order and turns each wanted entry into a file below the target folder.
 * An entry passes four gates: a usable relative path, real folders on the way, a target that may
 * be replaced, and the write itself. The first gate to fail supplies the reason for the report and
 * the loop moves on, so one bad entry does not stop the rest.
 */
#include "package_io/package_extractor.h"

#include <system_error>

#include "package_io/entry_path.h"
#include "package_io/entry_pattern.h"
#include "platform/new_file.h"
#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

std::string EntryLabel(const IndexEntry& entry) {
  return "entry " + std::to_string(entry.number) + " \"" +
         DisplayName(entry.name) + "\"";
}

// Creates the folders from dir down to the parent of relative, one at a
// time, so that an existing link on the way is noticed and not followed.
bool PrepareFolders(const fs::path& dir, const fs::path& relative,
                    std::string& reason) {
  fs::path folder = dir;
  const fs::path parent = relative.parent_path();
  for (const fs::path& component : parent) {
    // For "a/b/c.png" the rounds look at dir/a and dir/a/b, not at dir itself; a name without
    // folders has an empty parent and runs no round.
    folder /= component;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (fs::is_symlink(status)) {
      reason = "\"" + PathBytes(folder) + "\" is a link, which is not followed";
      return false;
    }
    if (fs::is_directory(status)) continue;
    if (fs::exists(status)) {
      reason = "\"" + PathBytes(folder) + "\" is a file, not a folder";
      return false;
    }
    // The parent of this folder exists by now, since the round before found or made it; that is
    // why one level at a time is enough.
    if (!fs::create_directory(folder, ec) || ec) {
      reason = "cannot create \"" + PathBytes(folder) + "\": " + ec.message();
      return false;
    }
  }
  return true;
}

// Lets a missing target or a regular file pass. Links show only through symlink_status, since
// plain status would describe what they point to.
bool CheckTarget(const fs::path& target, std::string& reason) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (fs::is_symlink(status)) {
    reason = "\"" + PathBytes(target) + "\" is a link, which is not followed";
    return false;
  }
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    reason = "\"" + PathBytes(target) + "\" exists and is not a file";
    return false;
  }
  return true;
}

bool WriteEntry(const fs::path& target, const std::uint8_t* content,
                std::uint32_t length, std::string& reason) {
  // Commit runs only after Open and Write have succeeded, so a failed write does not replace the
  // target.
  OutputFile out;
  return out.Open(target, reason) &&
         out.Write(reinterpret_cast<const char*>(content), length, reason) &&
         out.Commit(reason);
}

bool Picked(const std::string& name, const std::vector<std::string>& patterns,
            std::vector<bool>& used) {
  if (patterns.empty()) return true;
  bool picked = false;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    // No early exit: each pattern that matches must be marked, or ExtractPackage would report it
    // as matching nothing.
    if (EntryMatches(patterns[i], name)) picked = used[i] = true;
  }
  return picked;
}

}  // namespace

bool ExtractPackage(const PackageIndex& index, const std::uint8_t* data,
                    const fs::path& dir, const std::vector<std::string>& patterns,
                    ExtractReport& report, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "\"" + PathBytes(dir) + "\": cannot create the folder: " + ec.message();
    return false;
  }
  std::vector<bool> used(patterns.size(), false);
  for (const IndexEntry& entry : index.entries) {
    if (entry.fate == EntryFate::kReplaced) continue;
    if (!Picked(entry.name, patterns, used)) continue;
    // Tested after Picked, so the pattern still counts as used, and before data + entry.offset is
    // formed, which could point outside the package.
    if (entry.fate == EntryFate::kSkipped) {
      report.refused.push_back(EntryLabel(entry) +
                               ": its range lies outside the file; not written");
      continue;
    }
    fs::path relative;
    std::string reason;
    if (!EntryRelativePath(entry.name, relative, reason) ||
        !PrepareFolders(dir, relative, reason) ||
        !CheckTarget(dir / relative, reason) ||
        !WriteEntry(dir / relative, data + entry.offset, entry.length, reason)) {
      report.refused.push_back(EntryLabel(entry) + ": " + reason +
                               "; not written");
      continue;
    }
    ++report.written;
  }
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (!used[i]) {
      report.refused.push_back("\"" + DisplayName(patterns[i]) + "\" matches no entry");
    }
  }
  return true;
}

}  // namespace qvapkg::tool
