// Rebuilds a source folder when its files change: the core of a server that
// serves an app while it is being edited.  The operating system says what
// changed; the caller decides what to do with each outcome.
#ifndef QVAPKG_TOOLS_BUILD_SOURCE_WATCHER_H_
#define QVAPKG_TOOLS_BUILD_SOURCE_WATCHER_H_

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compiler/app_compiler.h"
#include "compiler/incremental_bundler.h"
#include "compiler/page_frame_entry.h"
#include "compiler/style_entries.h"
#include "platform/change_notifier.h"

namespace qvapkg::compiler {

// What a build changed that the open pages can take as they are, keeping
// their data and what was typed: the templates (the page frame), the
// styles, and the scripts of pages and components.
struct InPlaceChange {
  bool templates = false;  // the page frame differs
  bool styles = false;     // the app's or a page's style differs
  // When styles: every style of the new build, which the pages then take
  // with no request of their own.  Shared, as every tab is told the same.
  std::shared_ptr<const BuildStyles> style_texts;
  // When templates: the new page frame as PageFrameOfEntry reads it, for
  // the pages to take with no request of their own; null when it cannot
  // be read back, and the pages then ask for it.
  std::shared_ptr<const Json::Value> page_frame;
  // The script files saved since the last good build, relative to the
  // source folder ("pages/a/a.js"), when the service script differs.
  std::vector<std::string> scripts;
};

struct WatchOutcome {
  enum class Kind { kUnchanged, kBuilt, kFailed };
  Kind kind = Kind::kUnchanged;
  tool::PackageContents entries;      // kBuilt: the new package
  std::vector<std::string> messages;  // kFailed: one line per problem
  // kBuilt: only templates (.qvml), styles (.qvss) and the app's own
  // scripts were saved since the last good build, and only the entries
  // that carry them differ; null when the pages must load again.
  std::optional<InPlaceChange> in_place;
  std::chrono::milliseconds build_time{0};  // reading and compiling
  SourceTree templates;  // kBuilt: the .qvml texts, for runtime errors' code frames
};

class SourceWatcher {
 public:
  // leave_out: paths below source that are no part of the app (the package
  // folder the builds are installed into), as BuildFromFolder takes them;
  // their changes are no change of the app either.
  explicit SourceWatcher(std::filesystem::path source,
                         std::vector<std::filesystem::path> leave_out = {});

  // The first call builds at once.  Later calls wait up to wait for the
  // files to change and build when they did; a failed build is not retried
  // until they change again.  A file or folder that cannot be read fails
  // the build, named.
  WatchOutcome Poll(std::chrono::milliseconds wait = std::chrono::milliseconds{0});

 private:
  std::filesystem::path source_;
  std::vector<std::filesystem::path> leave_out_;
  ChangeNotifier notifier_;
  // Null where node and npm's esbuild cannot be had: every build then
  // bundles afresh.
  std::unique_ptr<IncrementalBundler> bundler_;
  bool built_once_ = false;
  // Entry name to a digest of its bytes, for the last good build.
  std::map<std::string, std::size_t> last_digests_;
  // The styles of the last good build.
  std::shared_ptr<const BuildStyles> last_styles_;
  // What was saved since the last good build, so that a build after a
  // failed one tells every change since the pages last took one.
  SourceChanges since_good_;
};

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_BUILD_SOURCE_WATCHER_H_
