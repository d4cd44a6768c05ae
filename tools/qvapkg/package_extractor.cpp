/*
 * Writes the stored entries of a package as files below a folder. Each entry goes from its raw
 * name to a relative path, then through checks of the folders on the way and of the target, and
 * then its bytes are copied out of the package in memory. A refusal at one of these steps adds a
 * line to the report and the loop goes on. A failed write ends the whole run and leaves the files
 * written so far.
 */
#include "package_extractor.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "entry_path.h"
#include "package_writer.h"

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
    if (!fs::create_directory(folder, ec) || ec) {
      reason = "cannot create \"" + PathBytes(folder) + "\": " + ec.message();
      return false;
    }
  }
  return true;
}

// A regular file passes and is overwritten. With entries "a/b" and then "a", the second finds a
// folder here and is refused; in the other order PrepareFolders refuses "a/b", because "a" is a
// file.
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

}  // namespace

bool ExtractPackage(const PackageIndex& index, const std::uint8_t* data,
                    const fs::path& dir, ExtractReport& report,
                    std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "\"" + PathBytes(dir) + "\": cannot create the folder: " + ec.message();
    return false;
  }
  for (const IndexEntry& entry : index.entries) {
    if (entry.fate == EntryFate::kSkipped) {
      report.refused.push_back(EntryLabel(entry) +
                               ": its range lies outside the file; not written");
      continue;
    }
    if (entry.fate == EntryFate::kReplaced) continue;

    fs::path relative;
    std::string reason;
    // The order counts: the first call fills relative for the other two. Folders made before a
    // refusal stay.
    if (!EntryRelativePath(entry.name, relative, reason) ||
        !PrepareFolders(dir, relative, reason) ||
        !CheckTarget(dir / relative, reason)) {
      report.refused.push_back(EntryLabel(entry) + ": " + reason +
                               "; not written");
      continue;
    }
    const fs::path target = dir / relative;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    // offset and length are not checked again here, so data has to be the very package that index
    // was read from.
    out.write(reinterpret_cast<const char*>(data + entry.offset),
              static_cast<std::streamsize>(entry.length));
    // Closing flushes the buffer, so a full disk may show up only now; the test of out must come
    // after it.
    out.close();
    if (!out) {
      error = "\"" + PathBytes(target) + "\": cannot write it: " +
              std::strerror(errno);
      return false;
    }
    ++report.written;
  }
  return true;
}

}  // namespace qvapkg::tool
