// Finds the qvapkg shared library and binds its three exports, the way a
// host does.
#ifndef QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_LOADER_H_
#define QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_LOADER_H_

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "qvapkg/qvapkg.h"

namespace qvapkg::tool {

struct QvapkgLibrary {
  DynamicLibrary library;
  std::filesystem::path path;
  GetTessleInterfaceFn get_interface = nullptr;
  OpenUrlFn open_url = nullptr;
  FreeApkDataFn free_apk_data = nullptr;
};

// The places to look, in order: only the given path when there is one;
// otherwise the library beside the program and in the library folder the
// install gives it (installed layouts), then the library this build made.
// An installed tool thus never picks up a build tree that happens to remain.
std::vector<std::filesystem::path> LibraryCandidates(
    const std::filesystem::path& given);

// The same for a program at program_path (empty when unknown).
std::vector<std::filesystem::path> LibraryCandidatesFor(
    const std::filesystem::path& given, const std::filesystem::path& program_path);

// Loads the first candidate that loads and has the three exports, and checks
// that its interface record has the version this tool was built for.  On
// failure the error names every path tried and why each one failed.
bool LoadQvapkgLibrary(const std::vector<std::filesystem::path>& candidates,
                       QvapkgLibrary& out, std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_LOADER_H_
