// The folder an export goes to.  An export is written into a fresh staging
// folder beside it and put in place only when complete, so a failed export
// leaves the folder as it was.  Only a missing folder, an empty one or an
// earlier export (its manifest lists every file in it) may receive one.
#ifndef QVAPKG_TOOLS_EXPORT_EXPORT_FOLDER_H_
#define QVAPKG_TOOLS_EXPORT_EXPORT_FOLDER_H_

#include <filesystem>
#include <string>

namespace qvapkg::tool {

enum class ExportFolderState { kMissing, kEmpty, kEarlierExport };

// False, with a reason naming the path, when dir is a link, not a folder,
// or holds anything that an earlier export did not write.
bool CheckExportFolder(const std::filesystem::path& dir, ExportFolderState& state,
                       std::string& error);

// Creates a new empty folder beside dir that nothing else has used.
bool MakeStagingFolder(const std::filesystem::path& dir, std::filesystem::path& staging,
                       std::string& error);

// Puts the finished staging folder at dir, after checking dir again as
// CheckExportFolder does; an earlier export there is removed.
bool PutExportInPlace(const std::filesystem::path& staging, const std::filesystem::path& dir,
                      std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_EXPORT_EXPORT_FOLDER_H_
