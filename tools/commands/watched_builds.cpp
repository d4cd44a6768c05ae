/*
 * Turns each change of a watched folder into a served build. A poll first removes old builds whose
 * library instance is gone, then asks the watcher; a good build is installed under a new numbered
 * key, given an instance, published to the live state and warmed with a first request. A failed
 * build or install is only reported, and the previous build stays served. Between changes a spare
 * instance is loaded for the next build.
 */
#include "commands/watched_builds.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string_view>
#include <utility>

#include "platform/path_bytes.h"
#include "rules/entry_names.h"
#include "util/edit_trace.h"

namespace qvapkg::tool {

// A given key is returned as it is. Otherwise the folder name is reduced to letters, digits, "_"
// and "-": "My App (2)" becomes "My-App--2-" and, trimmed, "My-App--2". A name with nothing left
// gives "app".
std::string WatchKeyStem(const std::string& key, const std::filesystem::path& watch) {
  if (!key.empty()) return key;
  const std::filesystem::path folder = std::filesystem::absolute(watch).lexically_normal();
  std::string stem = PathBytes(folder.filename());
  // A path that ends in a separator has an empty filename, so "/work/notes/" takes "notes" from
  // its parent path.
  if (stem.empty()) stem = PathBytes(folder.parent_path().filename());
  for (char& c : stem) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '-';
  }
  while (!stem.empty() && stem.front() == '-') stem.erase(stem.begin());
  // Cut before the trailing dashes are trimmed, since the cut itself can leave one at the end.
  if (stem.size() > 40) stem.resize(40);
  while (!stem.empty() && stem.back() == '-') stem.pop_back();
  return stem.empty() ? "app" : stem;
}

void WatchedBuilds::Poll(std::chrono::milliseconds wait) {
  RemoveReleasedBuilds();
  using Kind = compiler::WatchOutcome::Kind;
  // The instance for the next build is loaded once the tabs have fetched
  // this one, with which it would otherwise compete, and before the next
  // save, which then need not wait for it.
  constexpr std::chrono::milliseconds kSpareAfter{200};
  const bool wants_spare = spare_ == nullptr && instances_ != nullptr && builds_ > 0;
  // With a spare wanted, a wait of 1000 ms is cut to 200 ms; if nothing changed by then, the spare
  // is loaded and this poll ends early.
  compiler::WatchOutcome outcome = watcher_.Poll(wants_spare ? std::min(wait, kSpareAfter) : wait);
  const auto start = std::chrono::steady_clock::now();
  if (outcome.kind == Kind::kUnchanged) {
    if (wants_spare) spare_ = LoadInstance();
    return;
  }
  if (outcome.kind == Kind::kBuilt) {
    // The number rises before the install, so a failed install uses it up and its key is not tried
    // again.
    std::string key = stem_ + "-" + std::to_string(++builds_);
    std::string error;
    if (packages_.Install(outcome.entries, key, key, error)) {
      TraceEdit("installed");
      std::shared_ptr<const compiler::SourceMap> map = SourceMapOf(outcome.entries);
      LibraryInstance instance = LoadInstance();
      TraceEdit("instance loaded");
      // Only a weak reference is kept, so retiring a build does not prolong its instance.
      if (!served_key_.empty()) retired_.emplace_back(served_key_, served_instance_);
      served_key_ = key;
      served_instance_ = instance;
      const LibraryInstance warming = instance;
      live_.PublishBuild(key, std::move(outcome.in_place), std::move(map), std::move(instance),
                         std::make_shared<const compiler::SourceTree>(std::move(outcome.templates)));
      // The instance reads the package at its first request: asked now, it
      // does so while the tabs hear of the build, not after they ask.
      TraceEdit("published");
      if (warming != nullptr) AskInstance(warming, key, std::string(kAppConfigEntry), "");
      TraceEdit("instance warmed");
      const std::chrono::duration<double, std::milli> took =
          outcome.build_time + (std::chrono::steady_clock::now() - start);
      std::cout << "Built " << NativePathText(source_) << " as \"" << key << "\" ("
                << outcome.entries.size() << " entries, " << static_cast<int>(took.count())
                << " ms)" << std::endl;
      return;
    }
    outcome.messages = {error};
  }
  for (const std::string& line : outcome.messages) std::cerr << line << "\n";
  std::cerr << "Build failed: " << outcome.messages.size()
            << (outcome.messages.size() == 1 ? " problem" : " problems")
            << (live_.Current().key.empty() ? "; nothing to serve until a build succeeds"
                                             : "; still serving the last good build")
            << std::endl;
  live_.PublishFailure(std::move(outcome.messages));
}

std::shared_ptr<const compiler::SourceMap> WatchedBuilds::SourceMapOf(
    const PackageContents& package) {
  const auto found = package.entries.find(std::string(kServiceScriptMapEntry));
  const std::string_view text =
      found == package.entries.end() ? std::string_view() : std::string_view(found->second);
  // A changed text gets a new map object rather than a reread of the old one, which earlier builds
  // may still share. The null test gives the first build a map even when its text is empty.
  if (source_map_ == nullptr || text != source_map_text_) {
    auto map = std::make_shared<compiler::SourceMap>();
    source_map_text_ = std::string(text);
    if (!source_map_text_.empty()) map->Read(source_map_text_);
    source_map_ = std::move(map);
  }
  return source_map_;
}

LibraryInstance WatchedBuilds::LoadInstance() {
  if (instances_ == nullptr) return nullptr;
  if (spare_ != nullptr) return std::exchange(spare_, nullptr);
  std::string error;
  LibraryInstance instance = instances_->Load(error);
  if (instance == nullptr) {
    std::cerr << "qvapkg serve: " << error
              << "; serving every build with one instance of the library, whose "
                 "memory grows with each build\n";
    // Ends further attempts: later builds get null at once, no spare is wanted, and the message
    // appears once.
    instances_ = nullptr;
  }
  return instance;
}

void WatchedBuilds::RemoveReleasedBuilds() {
  std::erase_if(retired_, [&](const auto& retired) {
    if (!retired.second.expired()) return false;
    packages_.Uninstall(retired.first);
    return true;
  });
}

}  // namespace qvapkg::tool
