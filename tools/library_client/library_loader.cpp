#include "library_client/library_loader.h"

#include <system_error>

#include "qvapkg/package_writer.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

bool BindExports(QvapkgLibrary& out, std::string& reason) {
  out.get_interface = reinterpret_cast<GetTessleInterfaceFn>(
      out.library.Symbol("GetTessleInterface"));
  out.open_url = reinterpret_cast<OpenUrlFn>(out.library.Symbol("OpenUrl"));
  out.free_apk_data =
      reinterpret_cast<FreeApkDataFn>(out.library.Symbol("FreeApkData"));
  if (out.get_interface == nullptr || out.open_url == nullptr ||
      out.free_apk_data == nullptr) {
    reason = "it lacks GetTessleInterface, OpenUrl or FreeApkData";
    return false;
  }
  qvapkg_interface_* record = out.get_interface();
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

}  // namespace

std::vector<fs::path> LibraryCandidatesFor(const fs::path& given, const fs::path& program) {
  if (!given.empty()) return {given};
  std::vector<fs::path> candidates;
  if (!program.empty()) {
    const fs::path folder = program.parent_path();
    candidates.push_back(folder / QVAPKG_LIBRARY_FILE_NAME);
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
    } else if (out.library.Open(candidate, reason) && BindExports(out, reason)) {
      out.path = candidate;
      return true;
    }
    out = QvapkgLibrary{};
    tried += "\n  " + PathBytes(candidate) + ": " + reason;
  }
  error = "the qvapkg library was not found; tried:" + tried +
          "\ngive its path with --library";
  return false;
}

}  // namespace qvapkg::tool
