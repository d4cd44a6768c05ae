/*
 * Holds the part of the watch that needs no system calls for notification: matching excluded paths
 * and listing what cannot be watched.
 */
#include "platform/change_notifier.h"

#include <algorithm>

#include "platform/watched_tree.h"

namespace qvapkg::compiler {
namespace fs = std::filesystem;

WatchedTree::WatchedTree(const fs::path& root_folder, const std::vector<fs::path>& excluded_paths)
    : root(fs::absolute(root_folder).lexically_normal()) {
  for (const fs::path& path : excluded_paths) {
    excluded.push_back(fs::absolute(path).lexically_normal());
  }
}

// Matches whole components, so excluding out covers out/a but not output. Both sides are absolute
// and normalized by spelling alone; links are not resolved, so a linked path does not match its
// target.
bool WatchedTree::IsExcluded(const std::string& relative) const {
  const fs::path path =
      (root / fs::path(std::u8string(relative.begin(), relative.end()))).lexically_normal();
  for (const fs::path& out : excluded) {
    const auto [end, rest] = std::mismatch(out.begin(), out.end(), path.begin(), path.end());
    if (end == out.end()) return true;
  }
  return false;
}

std::vector<std::string> ChangeNotifier::Problems() const {
  std::vector<std::string> lines;
  for (const auto& [path, line] : tree_->problems) lines.push_back(line);
  return lines;
}

}  // namespace qvapkg::compiler
