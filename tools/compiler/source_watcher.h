// Rebuilds a source folder when its files change: the core of a server that
// serves an app while it is being edited.  It polls; the caller decides how
// often and what to do with each outcome.
#ifndef QVAPKG_TOOLS_COMPILER_SOURCE_WATCHER_H_
#define QVAPKG_TOOLS_COMPILER_SOURCE_WATCHER_H_

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/app_compiler.h"
#include "compiler/source_fingerprint.h"

namespace qvapkg::compiler {

struct WatchOutcome {
  enum class Kind { kUnchanged, kBuilt, kFailed };
  Kind kind = Kind::kUnchanged;
  tool::PackageContents entries;      // kBuilt: the new package
  std::vector<std::string> messages;  // kFailed: one line per problem
};

class SourceWatcher {
 public:
  // leave_out: paths below source that are no part of the app (the package
  // folder the builds are installed into), as BuildFromFolder takes them.
  explicit SourceWatcher(std::filesystem::path source,
                         std::vector<std::filesystem::path> leave_out = {});

  // Builds when the files differ from those of the last build (the first
  // call always builds).  A failed build is not retried until the files
  // change again.
  WatchOutcome Poll();

 private:
  std::filesystem::path source_;
  std::vector<std::filesystem::path> leave_out_;
  SourceFingerprint last_;
  bool built_once_ = false;
};

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_SOURCE_WATCHER_H_
