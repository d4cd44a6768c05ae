// Tells which files of a source folder changed, from the operating system's
// change notification (inotify, ReadDirectoryChangesW): nothing runs while
// nothing changes, however large the folder.
#ifndef QVAPKG_TOOLS_PLATFORM_CHANGE_NOTIFIER_H_
#define QVAPKG_TOOLS_PLATFORM_CHANGE_NOTIFIER_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qvapkg::compiler {

struct WatchedTree;

struct SourceChanges {
  // Relative paths ("pages/a/a.qvss", "/" separated) that were written,
  // created, removed, renamed or changed their permissions.
  std::set<std::string> paths;
  // The system lost track (its queue overflowed): anything may have changed.
  bool everything = false;
  // When the first of these changes was seen.
  std::chrono::steady_clock::time_point first_seen;
  bool empty() const { return paths.empty() && !everything; }
};

class ChangeNotifier {
 public:
  // Watches the folder and every folder below it, except names that begin
  // with "." (as the build skips them) and the excluded paths (what the
  // server itself writes there).
  ChangeNotifier(std::filesystem::path root, std::vector<std::filesystem::path> excluded);
  ~ChangeNotifier();
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  // Waits up to timeout for a change, then gathers what follows it closely
  // (an editor's save is several events), so that one save is one result.
  SourceChanges Wait(std::chrono::milliseconds timeout);

  // What cannot be watched right now, one line each naming the file or
  // folder ("SRC/pages/x: cannot be read: Permission denied").
  std::vector<std::string> Problems() const;

 private:
  struct Impl;  // the system's own watch, which fills in tree_
  std::unique_ptr<WatchedTree> tree_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_PLATFORM_CHANGE_NOTIFIER_H_
