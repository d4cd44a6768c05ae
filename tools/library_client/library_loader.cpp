/*
 * Finds the shared library, binds its exports and wraps what it hands out in answers that own
 * their buffers. LoadQvapkgLibrary tries its candidates in order and takes the first that opens
 * and passes BindExports. Ask calls through the pointers bound there, so the object must have been
 * loaded before.
 */
#include "library_client/library_loader.h"

#include <system_error>

#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;

// On failure the pointers may stay set; LoadQvapkgLibrary then resets the whole object.
bool QvapkgLibrary::BindExports(std::string& reason) {
  get_interface_ = reinterpret_cast<GetTessleInterfaceFn>(
      library.Symbol("GetTessleInterface"));
  open_url_ = reinterpret_cast<OpenUrlFn>(library.Symbol("OpenUrl"));
  free_apk_data_ =
      reinterpret_cast<FreeApkDataFn>(library.Symbol("FreeApkData"));
  if (get_interface_ == nullptr || open_url_ == nullptr ||
      free_apk_data_ == nullptr) {
    reason = "it lacks GetTessleInterface, OpenUrl or FreeApkData";
    return false;
  }
  qvapkg_interface_* record = get_interface_();
  if (record == nullptr) {
    reason = "GetTessleInterface returned no interface record";
    return false;
  }
  const int32_t version = record->GetVersion();
  if (version != QVAPKG_INTERFACE_VERSION) {
    reason = "its interface version is " + std::to_string(version) +
             ", this tool speaks version " +
             std::to_string(QVAPKG_INTERFACE_VERSION);
    return false;
  }
  return true;
}

LibraryAnswer QvapkgLibrary::Ask(const std::string& key, const std::string& request_path,
                                 const std::string& query) const {
  std::uint8_t* data = nullptr;
  char* mime = nullptr;
  LibraryAnswer answer;
  answer.found_ = open_url_(key.c_str(), request_path.c_str(), query.c_str(), &data,
                            &answer.body_.size, &mime, &answer.mime_.size, &answer.status_);
  // Both buffers are wrapped whatever OpenUrl returned, so one handed out with a false result is
  // released too. A unique_ptr that holds null does not call its deleter.
  answer.body_.bytes = {data, LibraryAnswer::Release{free_apk_data_}};
  answer.mime_.bytes = {mime, LibraryAnswer::Release{free_apk_data_}};
  return answer;
}

std::vector<fs::path> LibraryCandidatesFor(const fs::path& given, const fs::path& program) {
  if (!given.empty()) return {given};
  std::vector<fs::path> candidates;
  if (!program.empty()) {
    const fs::path folder = program.parent_path();
    candidates.push_back(folder / QVAPKG_LIBRARY_FILE_NAME);
    // lexically_normal folds "." and ".." parts as text, without touching the disk, which keeps
    // the path short in the error list.
    candidates.push_back((folder / QVAPKG_INSTALLED_LIBRARY_FOLDER / QVAPKG_LIBRARY_FILE_NAME)
                             .lexically_normal());
  }
  candidates.emplace_back(QVAPKG_BUILT_LIBRARY_PATH);
  return candidates;
}

std::vector<fs::path> LibraryCandidates(const fs::path& given) {
  return LibraryCandidatesFor(given, ExecutablePath());
}

bool LoadQvapkgLibrary(const std::vector<fs::path>& candidates,
                       QvapkgLibrary& out, std::string& error) {
  std::string tried;
  for (const fs::path& candidate : candidates) {
    std::string reason;
    std::error_code ec;
    if (!fs::exists(candidate, ec)) {
      reason = "no such file";
    } else if (out.library.Open(candidate, reason) && out.BindExports(reason)) {
      out.path = candidate;
      return true;
    }
    // Drops what the failed candidate left, such as pointers bound before the version check, so
    // that the next one starts afresh and a complete failure leaves out empty.
    out = QvapkgLibrary{};
    tried += "\n  " + PathBytes(candidate) + ": " + reason;
  }
  error = "the qvapkg library was not found; tried:" + tried +
          "\ngive its path with --library";
  return false;
}

}  // namespace qvapkg::tool
