#include "build/source_watcher.h"

#include <functional>
#include <system_error>
#include <string_view>
#include <utility>

#include "build/folder_build.h"
#include "rules/entry_names.h"

namespace qvapkg::compiler {
namespace {

// Whether the save touched style files only.  Files that came and went
// within it (an editor's probe and backup files) do not count; a file the
// app had and lost changes the build's entries, which are compared too.
bool OnlyStyles(const std::filesystem::path& source, const SourceChanges& changes) {
  if (changes.everything) return false;
  bool any = false;
  for (const std::string& path : changes.paths) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(source / path, ec))) continue;
    if (!path.ends_with(".qvss")) return false;
    any = true;
  }
  return any;
}

// The compiled entries by their bytes; the static files, which stay on disk,
// by their size (the notifier tells whether they were written).
std::map<std::string, std::size_t> Digests(const tool::PackageContents& package) {
  std::map<std::string, std::size_t> digests;
  for (const auto& [name, bytes] : package.entries) {
    digests[name] = std::hash<std::string_view>{}(bytes);
  }
  for (const tool::PackageSource& file : package.files) {
    digests[file.name] = static_cast<std::size_t>(file.size);
  }
  return digests;
}

// The entries that hold styles alone: the app's, and each page's HTML.
bool IsStyleEntry(const std::string& name) {
  return name == kAppStyleScriptEntry || name.ends_with(".html");
}

bool DifferOnlyInStyles(const std::map<std::string, std::size_t>& before,
                        const std::map<std::string, std::size_t>& after) {
  if (before.size() != after.size()) return false;
  for (auto a = before.begin(), b = after.begin(); a != before.end(); ++a, ++b) {
    if (a->first != b->first) return false;
    if (a->second != b->second && !IsStyleEntry(a->first)) return false;
  }
  return true;
}

}  // namespace

SourceWatcher::SourceWatcher(std::filesystem::path source,
                             std::vector<std::filesystem::path> leave_out)
    : source_(std::move(source)), leave_out_(std::move(leave_out)), notifier_(source_, leave_out_) {}

WatchOutcome SourceWatcher::Poll(std::chrono::milliseconds wait) {
  WatchOutcome outcome;
  bool styles_only = false;
  if (built_once_) {
    const SourceChanges changes = notifier_.Wait(wait);
    if (changes.empty()) return outcome;
    styles_only = OnlyStyles(source_, changes);
  }
  built_once_ = true;
  outcome.messages = notifier_.Problems();
  std::vector<std::string> build_messages;
  const auto start = std::chrono::steady_clock::now();
  const bool built = BuildFromFolder(source_, outcome.entries, build_messages, leave_out_,
                                     nullptr, &outcome.templates);
  outcome.build_time = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (built && outcome.messages.empty()) {
    outcome.kind = WatchOutcome::Kind::kBuilt;
    std::map<std::string, std::size_t> digests = Digests(outcome.entries);
    outcome.styles_only = styles_only && DifferOnlyInStyles(last_digests_, digests);
    last_digests_ = std::move(digests);
    return outcome;
  }
  outcome.entries = {};
  for (std::string& line : build_messages) {
    bool known = false;
    for (const std::string& problem : outcome.messages) known = known || problem == line;
    if (!known) outcome.messages.push_back(std::move(line));
  }
  outcome.kind = WatchOutcome::Kind::kFailed;
  return outcome;
}

}  // namespace qvapkg::compiler
