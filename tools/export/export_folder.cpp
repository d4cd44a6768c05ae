/*
 * Decides whether a folder may receive an export, makes a staging folder beside it, and swaps the
 * finished one in by renaming. The expected order is MakeStagingFolder, writing into the folder it
 * returns, then PutExportInPlace, which runs CheckExportFolder itself. A folder with something in
 * it passes only when its manifest can be read and names the files found there. The functions
 * share no state; a failure comes back as false with a text in error.
 */
#include "export/export_folder.h"

#include <fstream>
#include <set>
#include <system_error>
#include <vector>

#include "export/export_manifest.h"
#include "platform/new_file.h"
#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

// Far above the manifest of any package the format can hold.
constexpr std::uintmax_t kMaxManifestSize = 256u * 1024 * 1024;

// The folder as an absolute path without a final separator, so that its
// siblings are named beside it and not inside it ("out/" is "out").
fs::path FolderPath(const fs::path& dir) {
  // For "out/" the normal form still ends in a separator, so its filename is empty and the parent,
  // "out", is taken; a root stays as it is.
  fs::path path = fs::absolute(dir).lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
    path = path.parent_path();
  }
  return path;
}

bool ReadManifest(const fs::path& file, std::vector<std::string>& paths, std::string& error) {
  std::error_code ec;
  // Looks at the name itself, so a link called like the manifest is refused rather than followed.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
    error = "it holds files but no " + std::string(kExportManifestName) +
            ", so it is not an earlier export";
    return false;
  }
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxManifestSize) {
    error = QuotedPath(file) + " is too large to be an export manifest";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file that became shorter since its size was taken fails here, as read sets the fail state
  // when it gets fewer bytes than asked for.
  if (!in) {
    error = "cannot read " + QuotedPath(file);
    return false;
  }
  if (!ReadExportManifestPaths(text, paths, error)) {
    error = QuotedPath(file) + " is not the manifest of an export: " + error;
    return false;
  }
  return true;
}

// Whether everything below dir is a folder or a file its manifest lists.
bool HoldsOnlyExportFiles(const fs::path& dir, std::string& error) {
  std::vector<std::string> listed;
  if (!ReadManifest(dir / kExportManifestName, listed, error)) return false;
  std::set<std::string> allowed(listed.begin(), listed.end());
  allowed.insert(std::string(kExportManifestName));
  std::error_code ec;
  fs::recursive_directory_iterator walk(dir, fs::directory_options::none, ec);
  // An error ends the loop through ec, so a folder that cannot be walked to its end is refused
  // below instead of passing half checked.
  for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    const fs::path& path = walk->path();
    const fs::file_status status = walk->symlink_status(ec);
    if (ec) break;
    const std::string relative = PathBytes(path.lexically_relative(dir));
    // Folders pass unlisted, since the manifest names files only. The status is that of the entry
    // itself, so a link to a folder does not count as one and is refused by the next test.
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status) || !allowed.contains(relative)) {
      error = QuotedPath(path) + " is not a file of the earlier export";
      return false;
    }
  }
  if (ec) {
    error = "cannot look through " + QuotedPath(dir) + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool CheckExportFolder(const fs::path& dir, ExportFolderState& state, std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(dir, ec);
  // A link whose target is gone still counts as existing here, and so reaches the refusal of
  // links.
  if (!fs::exists(status)) {
    state = ExportFolderState::kMissing;
    return true;
  }
  if (fs::is_symlink(status)) {
    error = QuotedPath(dir) + " is a link; give the folder itself";
    return false;
  }
  if (!fs::is_directory(status)) {
    error = QuotedPath(dir) + " exists and is not a folder";
    return false;
  }
  if (fs::is_empty(dir, ec) && !ec) {
    state = ExportFolderState::kEmpty;
    return true;
  }
  std::string reason;
  if (!HoldsOnlyExportFiles(dir, reason)) {
    error = QuotedPath(dir) + " holds files that export did not write (" + reason +
            "); give an empty or new folder";
    return false;
  }
  state = ExportFolderState::kEarlierExport;
  return true;
}

bool MakeStagingFolder(const fs::path& dir, fs::path& staging, std::string& error) {
  const fs::path target = FolderPath(dir);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "cannot create " + QuotedPath(target.parent_path()) + ": " + ec.message();
    return false;
  }
  std::string reason;
  if (CreateSiblingFolder(target, "staging", staging, reason)) return true;
  error = "cannot create a folder beside " + QuotedPath(dir) + ": " + reason;
  return false;
}

bool PutExportInPlace(const fs::path& staging, const fs::path& given, std::string& error) {
  const fs::path dir = FolderPath(given);
  // Checked again: the folder may have changed while the export was made.
  ExportFolderState now;
  if (!CheckExportFolder(dir, now, error)) return false;
  std::error_code ec;
  switch (now) {
    case ExportFolderState::kMissing:
      break;
    case ExportFolderState::kEmpty:
      fs::remove(dir, ec);  // an empty folder only
      break;
    case ExportFolderState::kEarlierExport: {
      const fs::path old = UnusedSiblingName(dir, "old");
      // The earlier export moves aside first, because a folder with files in it cannot be renamed
      // over. Between the two renames nothing stands at dir.
      fs::rename(dir, old, ec);
      // Nothing has moved yet, so the shared error report at the end is enough.
      if (ec) break;
      fs::rename(staging, dir, ec);
      if (ec) {
        // Tries to put the earlier export back; the separate error code keeps the cause of the
        // failed rename for the message.
        std::error_code ignored;
        fs::rename(old, dir, ignored);
        error = "cannot put the export at " + QuotedPath(dir) + ": " + ec.message();
        return false;
      }
      // Checked once more after the move: only files of the earlier export
      // are removed, whatever arrived meanwhile.
      std::string reason;
      // False from here on does not mean that dir is unchanged: the new export already stands
      // there.
      if (!HoldsOnlyExportFiles(old, reason)) {
        error = "the export is in place, but the earlier one, moved to " + QuotedPath(old) +
                ", now " + reason + "; it was left there";
        return false;
      }
      fs::remove_all(old, ec);
      if (ec) {
        error = "the export is in place, but the earlier one, moved to " + QuotedPath(old) +
                ", could not be removed: " + ec.message();
        return false;
      }
      return true;
    }
  }
  if (!ec) fs::rename(staging, dir, ec);
  if (ec) {
    error = "cannot put the export at " + QuotedPath(dir) + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace qvapkg::tool
