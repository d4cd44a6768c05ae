// What a ChangeNotifier knows on every system: the folder it watches, the
// paths it leaves out, and what cannot be watched right now.  The system's
// own watch (linux/, win32/) fills it in.
#ifndef QVAPKG_TOOLS_PLATFORM_WATCHED_TREE_H_
#define QVAPKG_TOOLS_PLATFORM_WATCHED_TREE_H_

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qvapkg::compiler {

// A save is over when nothing more arrives for this long (an editor's
// probe file, backup and rename come within a millisecond of each other),
// or, where the system says so (inotify), once every file it wrote was
// closed or renamed into place;
// a stream of events is cut off after the second limit, so that a build
// still follows.
inline constexpr std::chrono::milliseconds kQuietAfterSave{2};
inline constexpr std::chrono::milliseconds kLongestSave{150};

struct WatchedTree {
  // Both made absolute and normal, so that paths below them compare.
  WatchedTree(const std::filesystem::path& root,
              const std::vector<std::filesystem::path>& excluded);

  // relative: a "/" separated path below root.
  bool IsExcluded(const std::string& relative) const;

  std::filesystem::path root;
  std::vector<std::filesystem::path> excluded;
  std::map<std::string, std::string> problems;  // relative path -> line
};

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_PLATFORM_WATCHED_TREE_H_
