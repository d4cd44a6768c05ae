// The tool's one way to the qvapkg library: finds the shared library, binds
// its three exports the way a host does, and asks it for answers that own
// the buffers the library hands out.
#ifndef QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_LOADER_H_
#define QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_LOADER_H_

#include <filesystem>
#include <string>
#include <vector>

#include "library_client/library_answer.h"
#include "platform/dynamic_library.h"
#include "qvapkg/qvapkg.h"

namespace qvapkg::tool {

// The library as loaded by LoadQvapkgLibrary.  Ask may be called from any
// thread, as OpenUrl may.
struct QvapkgLibrary {
  // OpenUrl for the request path (and query, which may be empty) in the
  // package of key.
  LibraryAnswer Ask(const std::string& key, const std::string& request_path,
                    const std::string& query = {}) const;

  DynamicLibrary library;
  std::filesystem::path path;

 private:
  friend bool LoadQvapkgLibrary(const std::vector<std::filesystem::path>& candidates,
                                QvapkgLibrary& out, std::string& error);
  // Binds the three exports and checks the interface version; false, with
  // the reason, when the library lacks one or speaks another version.
  bool BindExports(std::string& reason);

  GetTessleInterfaceFn get_interface_ = nullptr;
  OpenUrlFn open_url_ = nullptr;
  FreeApkDataFn free_apk_data_ = nullptr;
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
