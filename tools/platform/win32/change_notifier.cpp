/*
 * Watches a folder tree through one overlapped read of directory changes. Arm queues the read,
 * Collect waits for it, turns its records into "/" separated paths and queues the next, and Wait
 * gathers batches until a save goes quiet. While pending is true the system may write to the
 * buffer and the OVERLAPPED, so they must stay in place and untouched. After a save the tree is
 * walked again for folders that cannot be read.
 */
#include "platform/change_notifier.h"

#include <windows.h>

#include <system_error>

#include "platform/path_bytes.h"
#include "platform/watched_tree.h"

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION |
                           FILE_NOTIFY_CHANGE_SECURITY;

// The first conversion only measures the bytes needed. The length is passed because the text in a
// change record has no terminating null.
std::string Utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr,
                      nullptr);
  return out;
}

// True when some part of the path starts with a dot: "src/.git/x" is checked at 0 and then at 4,
// where the dot is.
bool Hidden(const std::string& relative) {
  std::size_t start = 0;
  while (start < relative.size()) {
    if (relative[start] == '.') return true;
    const std::size_t slash = relative.find('/', start);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

}  // namespace

struct ChangeNotifier::Impl {
  explicit Impl(WatchedTree& watched) : tree(watched) {}

  WatchedTree& tree;
  HANDLE folder = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
  bool pending = false;
  DWORD arm_error = 0;  // why the last read could not be queued
  // ReadDirectoryChangesW requires a buffer aligned to DWORD.
  alignas(DWORD) char buffer[64 * 1024];

  // The whole tree is watched by one handle; what cannot be read is found
  // by walking it.
  void FindProblems() {
    tree.problems.clear();
    Walk(tree.root);
    // The clear above also removed this entry, so it is made again for as long as no read is
    // queued.
    if (!pending) {
      tree.problems[""] = tree.root.generic_string() + ": changes cannot be watched (error " +
                     std::to_string(arm_error) + ")";
    }
  }

  void Walk(const fs::path& directory) {
    const std::string at = directory.generic_string();
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec) {
      tree.problems[at] = at + ": cannot be read: " + ec.message();
      return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) {
        tree.problems[at] = at + ": cannot be read: " + ec.message();
        return;
      }
      const std::string name = tool::PathBytes(it->path().filename());
      if (name.empty() || name[0] == '.') continue;
      // symlink_status does not follow a symbolic link, so a link to a parent folder cannot make
      // the walk endless.
      if (fs::is_directory(it->symlink_status(ec))) Walk(it->path());
    }
  }

  void Arm() {
    if (folder == INVALID_HANDLE_VALUE || pending) return;
    // The event is a manual-reset one: left set by the last read, it could end the next wait at
    // once.
    ResetEvent(event);
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
    pending = ReadDirectoryChangesW(folder, buffer, sizeof buffer, TRUE, kChanges, nullptr,
                                    &overlapped, nullptr) != 0;
    if (!pending) arm_error = GetLastError();
  }

  // Collects a finished read; false when none had finished.
  bool Collect(DWORD wait, SourceChanges& changes) {
    if (!pending) Arm();
    if (!pending) {
      // Nothing can be read (the folder went away, or was never opened):
      // take the time a read would, or the caller's loop would spin.
      Sleep(wait);
      return false;
    }
    if (WaitForSingleObject(event, wait) != WAIT_OBJECT_0) return false;
    DWORD bytes = 0;
    pending = false;
    // With no bytes the single paths are lost, so everything counts as changed; a failed read is
    // treated the same way.
    if (!GetOverlappedResult(folder, &overlapped, &bytes, FALSE) || bytes == 0) {
      changes.everything = true;  // the buffer overflowed
    } else {
      for (DWORD at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
        // FileNameLength counts bytes: 12 make 6 wide characters.
        std::string path = Utf8(info->FileName, info->FileNameLength / sizeof(wchar_t));
        for (char& c : path) {
          if (c == '\\') c = '/';
        }
        if (!path.empty() && !Hidden(path) && !tree.IsExcluded(path)) changes.paths.insert(path);
        // The offset counts from this record, not from the start of the buffer, and is 0 in the
        // last one.
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
      }
    }
    // Only now, with the records parsed, may the next read reuse the buffer.
    Arm();
    return true;
  }
};

ChangeNotifier::ChangeNotifier(fs::path root, std::vector<fs::path> excluded)
    : tree_(std::make_unique<WatchedTree>(root, excluded)),
      impl_(std::make_unique<Impl>(*tree_)) {
  impl_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  impl_->folder = CreateFileW(tree_->root.wstring().c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                              nullptr);
  if (impl_->folder == INVALID_HANDLE_VALUE || impl_->event == nullptr) {
    const DWORD code = GetLastError();
    // Without its event the folder handle cannot be read from either.
    if (impl_->folder != INVALID_HANDLE_VALUE) {
      CloseHandle(impl_->folder);
      impl_->folder = INVALID_HANDLE_VALUE;
    }
    tree_->problems[""] = tree_->root.generic_string() + ": changes cannot be watched (error " +
                          std::to_string(code) + ")";
    return;
  }
  // Armed before the walk, so that changes made during it are recorded, and because FindProblems
  // looks at pending.
  impl_->Arm();
  impl_->FindProblems();
}

ChangeNotifier::~ChangeNotifier() {
  if (impl_->folder != INVALID_HANDLE_VALUE) {
    if (impl_->pending) {
      CancelIoEx(impl_->folder, &impl_->overlapped);
      DWORD bytes = 0;
      // Cancelling only asks; waiting here (TRUE) keeps the buffer alive until the system has
      // finished with it.
      GetOverlappedResult(impl_->folder, &impl_->overlapped, &bytes, TRUE);
    }
    CloseHandle(impl_->folder);
  }
  if (impl_->event != nullptr) CloseHandle(impl_->event);
}

SourceChanges ChangeNotifier::Wait(std::chrono::milliseconds timeout) {
  SourceChanges changes;
  if (!impl_->Collect(static_cast<DWORD>(timeout.count()), changes)) return changes;
  const auto start = std::chrono::steady_clock::now();
  changes.first_seen = start;
  // The first 2 ms without a batch end the save. If batches keep coming 1 ms apart, the loop stops
  // after 150 ms instead.
  while (std::chrono::steady_clock::now() - start < kLongestSave &&
         impl_->Collect(static_cast<DWORD>(kQuietAfterSave.count()), changes)) {
  }
  impl_->FindProblems();
  return changes;
}

}  // namespace qvapkg::compiler
