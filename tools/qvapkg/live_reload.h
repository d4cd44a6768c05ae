// What `serve --watch` tells the open browser tabs: which key holds the
// latest good build, and the problems of the latest build when it failed.
// Every build outcome is a new version; a tab waits for the next one with a
// long poll on a path of the server's own and reloads, or shows the
// problems over the app.
#ifndef QVAPKG_TOOLS_LIVE_RELOAD_H_
#define QVAPKG_TOOLS_LIVE_RELOAD_H_

#include <json/value.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvapkg::tool {

// The server answers paths below this prefix itself.  A compiled package
// holds no name that begins with "." (the compiler leaves such files out),
// so no package path can take it.
inline constexpr std::string_view kLiveReloadPrefix = "/.qvapkg/";
// The long poll: GET /.qvapkg/watch?since=VERSION.
inline constexpr std::string_view kLiveReloadWatchPath = "/.qvapkg/watch";

struct BuildState {
  std::uint64_t version = 0;          // 0 before the first build
  std::string key;                    // latest good build; empty before one
  std::vector<std::string> messages;  // the latest build failed with these
  // The latest build differs from the one before only in its styles, which
  // open pages can take without reloading.
  bool styles_only = false;
};

class LiveReload {
 public:
  void PublishBuild(const std::string& key, bool styles_only = false);
  void PublishFailure(std::vector<std::string> messages);
  BuildState Current() const;

  // The state once its version differs from since; the current state when
  // the timeout passes or Close is called first.
  BuildState WaitForChange(std::uint64_t since, std::chrono::milliseconds timeout);

  // Wakes every waiter for good, so that the server can stop.
  void Close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  BuildState state_;
  bool closed_ = false;
};

// {"version": N, "key": "...", "messages": [...]}, the long poll's answer.
Json::Value BuildStateValue(const BuildState& state);
std::string BuildStateJson(const BuildState& state);

// The app shell page with the watching script added at the end of its body.
std::string WithLiveReloadScript(const std::string& page, const BuildState& state);

// What "/" shows while no build has succeeded yet: the problems, and the
// script that reloads once a build succeeds.
std::string NoBuildYetPage(const BuildState& state);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_LIVE_RELOAD_H_
