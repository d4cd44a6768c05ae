// The builds of qvapkg serve --watch: each good build of the source folder
// installed under a key of its own and served by an instance of the library
// of its own, and the tabs told of every outcome.
#ifndef QVAPKG_TOOLS_COMMANDS_WATCHED_BUILDS_H_
#define QVAPKG_TOOLS_COMMANDS_WATCHED_BUILDS_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "build/source_watcher.h"
#include "library_client/library_instances.h"
#include "library_client/library_loader.h"
#include "package_io/package_install.h"
#include "serve/live_reload.h"

namespace qvapkg::tool {

// The name a watched folder's builds are served under: its folder name made
// into a key, to which each build adds its number.
std::string WatchKeyStem(const std::string& key, const std::filesystem::path& watch);

// Builds the folder when it changed, installs a good build under a key of
// its own, loads a fresh instance of the library to serve it (the library
// never loads a key twice, nor lets one go) and tells the tabs.  A build
// that is no longer served leaves with its instance: its package file is
// removed once the last answer of that instance is gone.
class WatchedBuilds {
 public:
  WatchedBuilds(const std::filesystem::path& source, std::string stem, PackageFolder& packages,
                LiveReload& live, LibraryInstances* instances)
      : source_(source),
        stem_(std::move(stem)),
        // The installed builds may lie below the source folder; they are
        // no change of the app.
        watcher_(source_, {packages.app_data_folder()}),
        live_(live),
        packages_(packages),
        instances_(instances) {}
  WatchedBuilds(const WatchedBuilds&) = delete;
  WatchedBuilds& operator=(const WatchedBuilds&) = delete;

  const std::string& stem() const { return stem_; }

  // Builds at once the first time, later when the files changed within wait.
  void Poll(std::chrono::milliseconds wait = std::chrono::milliseconds{0});

 private:
  // A fresh instance, or null to serve with the server's own library (which
  // then keeps every build it loaded) when none can be had.
  LibraryInstance LoadInstance();

  void RemoveReleasedBuilds();

  // The source map of the build's service script, read again only when it
  // differs from the last build's (a template or style save keeps it).
  std::shared_ptr<const compiler::SourceMap> SourceMapOf(const PackageContents& package);

  std::filesystem::path source_;
  std::string stem_;
  compiler::SourceWatcher watcher_;
  LiveReload& live_;
  PackageFolder& packages_;
  LibraryInstances* instances_;
  int builds_ = 0;
  std::string served_key_;
  std::string source_map_text_;
  std::shared_ptr<const compiler::SourceMap> source_map_;
  // An instance that has served nothing yet, ready for the next build.
  LibraryInstance spare_;
  // Not owned: the live state and the answers in flight hold the instances.
  std::weak_ptr<const QvapkgLibrary> served_instance_;
  // Builds no longer served whose instance may still answer requests in
  // flight.  One that the server's own library served goes at once: that
  // library has read it whole already, or is not asked for it again.
  std::vector<std::pair<std::string, std::weak_ptr<const QvapkgLibrary>>> retired_;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_COMMANDS_WATCHED_BUILDS_H_
