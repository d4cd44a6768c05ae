/*
 * Watches a folder tree with inotify and groups the events of one save into a single result. The
 * constructor sets watches by walking the tree; Wait then sleeps until events come, and Drain
 * passes them one by one to Handle, which turns a watch number back into a relative path and
 * updates the tree's problems. NoteProgress tracks which paths may have more to come, and that
 * decides whether Wait returns at once or waits for quiet.
 */
#include "platform/change_notifier.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <unordered_map>

#include "platform/watched_tree.h"

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;

// IN_ONLYDIR and IN_DONT_FOLLOW refuse a path that has become a file or a link by the time it is
// watched; IN_EXCL_UNLINK ends the events of files removed while still open.
constexpr std::uint32_t kFolderEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

struct ChangeNotifier::Impl {
  explicit Impl(WatchedTree& watched) : tree(watched) {}

  WatchedTree& tree;
  int fd = -1;
  // Inotify gives the same number for the same folder, so watching it again after a rename within
  // the tree overwrites its old path here.
  std::unordered_map<int, std::string> folders;  // watch -> relative folder
  // The paths of this save that may have more to come: a file still open
  // for writing, one removed or renamed away (its new self may follow), a
  // folder.  A save is complete when every file it wrote was closed or
  // renamed into place.
  std::set<std::string> unfinished;
  // A rename's old path by its cookie, until its new path arrives.
  std::unordered_map<std::uint32_t, std::string> renamed_from;

  // Events lost in an overflow may concern a file still being written, so after one no save counts
  // as complete.
  bool SaveComplete(const SourceChanges& changes) const {
    return !changes.everything && unfinished.empty();
  }

  void Problem(const std::string& relative, const std::string& what) {
    tree.problems[relative] =
        (tree.root / relative).lexically_normal().generic_string() + ": " + what;
  }

  // Watches the folder and those below it; every file found in it counts as
  // changed when changes is given (a folder that appears brings its files).
  void WatchTree(const std::string& relative, SourceChanges* changes) {
    if (tree.IsExcluded(relative)) return;
    const fs::path folder = tree.root / relative;
    tree.problems.erase(relative);
    // The watch comes before the listing, so that a file created between the two still shows up in
    // an event; the other order could miss it.
    const int watch = inotify_add_watch(fd, folder.c_str(), kFolderEvents);
    if (watch < 0) {
      // A subfolder that went away or was replaced since it was seen is reported by its parent's
      // watch, so no problem is recorded.
      if (errno == ENOENT || errno == ENOTDIR) return;
      Problem(relative, errno == ENOSPC
                            ? "cannot be watched: the system's limit of watched folders is "
                              "reached (raise fs.inotify.max_user_watches)"
                            : std::string(errno == EACCES ? "cannot be read: " : "cannot be watched: ") +
                                  std::strerror(errno));
      return;
    }
    folders[watch] = relative;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
      Problem(relative, "cannot be read: " + ec.message());
      return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) {
        Problem(relative, "cannot be read: " + ec.message());
        return;
      }
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      const std::string child = Join(relative, name);
      // The status is that of the entry itself, so a link to a folder takes the file branch and
      // cannot lead the walk round in a circle.
      const fs::file_status status = it->symlink_status(ec);
      if (fs::is_directory(status)) {
        WatchTree(child, changes);
      } else {
        CheckFile(child);
        if (changes != nullptr) changes->paths.insert(child);
      }
    }
  }

  void CheckFile(const std::string& relative) {
    tree.problems.erase(relative);
    const fs::path file = tree.root / relative;
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(file, ec)) && ::access(file.c_str(), R_OK) != 0) {
      Problem(relative, std::string("cannot be read: ") + std::strerror(errno));
    }
  }

  // Reads the events waiting; false when there were none.
  bool Drain(SourceChanges& changes) {
    alignas(inotify_event) char buffer[64 * 1024];
    bool any = false;
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) return any;
      any = true;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        Handle(*event, changes);
      }
    }
  }

  void Handle(const inotify_event& event, SourceChanges& changes) {
    // An overflow event belongs to no folder (its wd is -1), so it must be caught before the
    // lookup.
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      changes.everything = true;
      return;
    }
    const auto folder = folders.find(event.wd);
    if (folder == folders.end()) return;
    if ((event.mask & IN_IGNORED) != 0) {
      folders.erase(folder);
      return;
    }
    if (event.len == 0) return;  // the folder itself: its parent reports it
    const std::string name = event.name;
    // With dot names skipped, renaming .a.tmp to a.txt shows only as the arrival of a.txt, which
    // needs no further event to be complete.
    if (name.empty() || name[0] == '.') return;
    const std::string path = Join(folder->second, name);
    if (tree.IsExcluded(path)) return;
    changes.paths.insert(path);
    NoteProgress(event, path);
    if ((event.mask & IN_ISDIR) != 0) {
      // A folder moved in brings contents without events, a new one may get files before its watch
      // exists, and changed permissions may open one that could not be read, so the walk is done
      // afresh.
      if ((event.mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB)) != 0) WatchTree(path, &changes);
      if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) ForgetBelow(path);
    } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
      tree.problems.erase(path);
    } else {
      CheckFile(path);
    }
  }

  // Renaming a to a~ marks a as unfinished, and the arrival of a~ with the same cookie clears
  // both. Creating a again marks it, and closing it after writing clears it, so that save is
  // complete. A plain deletion or a folder's event leaves its mark, and the save waits for quiet.
  void NoteProgress(const inotify_event& event, const std::string& path) {
    const bool file = (event.mask & IN_ISDIR) == 0;
    if (file && (event.mask & IN_CLOSE_WRITE) != 0) {
      unfinished.erase(path);
    } else if (file && (event.mask & IN_MOVED_TO) != 0) {
      unfinished.erase(path);
      const auto from = renamed_from.find(event.cookie);
      if (from != renamed_from.end()) {
        unfinished.erase(from->second);
        renamed_from.erase(from);
      }
    } else {
      unfinished.insert(path);
      if (file && (event.mask & IN_MOVED_FROM) != 0) renamed_from[event.cookie] = path;
    }
  }

  void ForgetBelow(const std::string& relative) {
    for (auto it = tree.problems.begin(); it != tree.problems.end();) {
      // When "a" goes, "a" and "a/b" are dropped, while the slash keeps "ab".
      const bool below = it->first == relative || it->first.starts_with(relative + "/");
      it = below ? tree.problems.erase(it) : std::next(it);
    }
  }
};

ChangeNotifier::ChangeNotifier(fs::path root, std::vector<fs::path> excluded)
    : tree_(std::make_unique<WatchedTree>(root, excluded)),
      impl_(std::make_unique<Impl>(*tree_)) {
  impl_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (impl_->fd < 0) {
    tree_->problems[""] = tree_->root.generic_string() +
                          ": changes cannot be watched: " + std::strerror(errno);
    return;
  }
  impl_->WatchTree("", nullptr);
}

ChangeNotifier::~ChangeNotifier() {
  if (impl_->fd >= 0) ::close(impl_->fd);
}

SourceChanges ChangeNotifier::Wait(std::chrono::milliseconds timeout) {
  SourceChanges changes;
  if (impl_->fd < 0) return changes;
  pollfd ready{impl_->fd, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return changes;
  const auto start = std::chrono::steady_clock::now();
  changes.first_seen = start;
  // Marks left from the last call, such as that of a deleted file, would make this save look
  // incomplete.
  impl_->unfinished.clear();
  impl_->renamed_from.clear();
  impl_->Drain(changes);
  // A complete save is built at once, with whatever else has arrived by
  // then; one with more to come waits for a moment of quiet.
  while (std::chrono::steady_clock::now() - start < kLongestSave) {
    // Each batch of events restarts the quiet period. The loop's limit bounds constant writing,
    // though the last poll may run past it by up to one quiet period.
    const int quiet = impl_->SaveComplete(changes) ? 0 : static_cast<int>(kQuietAfterSave.count());
    if (::poll(&ready, 1, quiet) <= 0) break;
    impl_->Drain(changes);
  }
  return changes;
}

}  // namespace qvapkg::compiler
