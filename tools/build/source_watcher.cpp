#include "build/source_watcher.h"

#include <functional>
#include <system_error>
#include <string_view>
#include <utility>

#include "build/folder_build.h"
#include "compiler/script_bundler.h"
#include "rules/entry_names.h"
#include "util/edit_trace.h"

namespace qvapkg::compiler {
namespace {

// The saved files that open pages can take in place: templates, styles
// and the app's own scripts (not those of node_modules, whose folder an
// install rewrites whole).  Files that came and went within the save (an
// editor's probe and backup files) do not count; a file the app had and
// lost changes the build's entries, which are compared too.  Null when any
// other file was saved.
std::optional<InPlaceChange> SavedInPlace(const std::filesystem::path& source,
                                          const SourceChanges& changes) {
  if (changes.everything) return std::nullopt;
  InPlaceChange change;
  for (const std::string& path : changes.paths) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(source / path, ec))) continue;
    if (path.ends_with(".qvss") || path.ends_with(".qvml")) continue;
    if (!IsScriptInput(path) || IsInNodeModules(path) || path.ends_with(".json")) return std::nullopt;
    change.scripts.push_back(path);
  }
  return change;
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

struct DifferingEntries {
  bool templates = false;
  bool styles = false;
  bool scripts = false;
};

// Which of the entries that open pages can take differ, and whether only
// those do: null when another differs, or one came or went.
std::optional<DifferingEntries> DifferInPlace(const std::map<std::string, std::size_t>& before,
                                              const std::map<std::string, std::size_t>& after) {
  if (before.size() != after.size()) return std::nullopt;
  DifferingEntries change;
  for (auto a = before.begin(), b = after.begin(); a != before.end(); ++a, ++b) {
    if (a->first != b->first) return std::nullopt;
    if (a->second == b->second) continue;
    const std::string& name = a->first;
    if (name == kPageFrameScriptEntry) {
      change.templates = true;
    } else if (name == kAppStyleScriptEntry || name.ends_with(".html")) {
      change.styles = true;
    } else if (name == kServiceScriptEntry || name == kServiceScriptMapEntry) {
      change.scripts = true;
    } else {
      return std::nullopt;
    }
  }
  return change;
}

// Whether a save reached the installed packages, which an install (npm's)
// rewrites over seconds, with pauses while it fetches.
bool TouchesPackages(const SourceChanges& changes) {
  if (changes.everything) return true;
  for (const std::string& path : changes.paths) {
    if (IsInNodeModules(path) || path == "node_modules" || path == "package.json" ||
        path == "package-lock.json") {
      return true;
    }
  }
  return false;
}

// An install is over when nothing more arrives for this long, and waited
// for at most the second limit, so that a build still follows.
constexpr std::chrono::milliseconds kQuietAfterInstall{1000};
constexpr std::chrono::minutes kLongestInstall{10};

}  // namespace

SourceWatcher::SourceWatcher(std::filesystem::path source,
                             std::vector<std::filesystem::path> leave_out)
    : source_(std::move(source)),
      leave_out_(std::move(leave_out)),
      notifier_(source_, leave_out_),
      bundler_(IncrementalBundler::Available()
                   ? std::make_unique<IncrementalBundler>(source_, leave_out_)
                   : nullptr) {}

WatchOutcome SourceWatcher::Poll(std::chrono::milliseconds wait) {
  WatchOutcome outcome;
  if (built_once_) {
    SourceChanges changes = notifier_.Wait(wait);
    if (changes.empty()) return outcome;
    tool::TraceEdit("first change seen", changes.first_seen);
    tool::TraceEdit("changes settled");
    const auto first = std::chrono::steady_clock::now();
    while (TouchesPackages(changes) && std::chrono::steady_clock::now() - first < kLongestInstall) {
      const SourceChanges more = notifier_.Wait(kQuietAfterInstall);
      if (more.empty()) break;
      changes.paths.insert(more.paths.begin(), more.paths.end());
      changes.everything = changes.everything || more.everything;
    }
    since_good_.paths.insert(changes.paths.begin(), changes.paths.end());
    since_good_.everything = since_good_.everything || changes.everything;
    if (bundler_) bundler_->NoteSaved(changes.paths, changes.everything);
  }
  built_once_ = true;
  outcome.messages = notifier_.Problems();
  std::vector<std::string> build_messages;
  const auto start = std::chrono::steady_clock::now();
  const bool built = BuildFromFolder(source_, outcome.entries, build_messages, leave_out_,
                                     nullptr, &outcome.templates, bundler_.get());
  outcome.build_time = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  tool::TraceEdit("compiled");
  if (built && outcome.messages.empty()) {
    outcome.kind = WatchOutcome::Kind::kBuilt;
    std::map<std::string, std::size_t> digests = Digests(outcome.entries);
    const std::optional<InPlaceChange> saved = SavedInPlace(source_, since_good_);
    const std::optional<DifferingEntries> differ = DifferInPlace(last_digests_, digests);
    // A page's HTML also carries its initial data, which an open page has
    // no use for: only a style that differs is news for it.
    auto styles = std::make_shared<const BuildStyles>(StylesOfBuild(outcome.entries.entries));
    const bool restyled = last_styles_ == nullptr || *styles != *last_styles_;
    // A service script that differs with no script saved is no change a
    // page can take: something else went into it.
    if (saved && differ && (!differ->scripts || !saved->scripts.empty())) {
      outcome.in_place = InPlaceChange{differ->templates, differ->styles && restyled, nullptr, nullptr, {}};
      if (differ->templates) {
        const auto frame = outcome.entries.entries.find(std::string(kPageFrameScriptEntry));
        std::optional<Json::Value> read;
        if (frame != outcome.entries.entries.end()) read = PageFrameOfEntry(frame->second);
        if (read) outcome.in_place->page_frame = std::make_shared<const Json::Value>(std::move(*read));
      }
      if (outcome.in_place->styles) outcome.in_place->style_texts = styles;
      if (differ->scripts) outcome.in_place->scripts = saved->scripts;
    }
    last_digests_ = std::move(digests);
    last_styles_ = std::move(styles);
    since_good_ = {};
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
