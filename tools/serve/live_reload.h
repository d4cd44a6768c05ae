// What `serve --watch` tells the open browser tabs: which key holds the
// latest good build, and the problems of the latest build when it failed.
// Every build outcome is a new version; a tab waits for the next one with a
// long poll on a path of the server's own and reloads, or shows the
// problems over the app.
#ifndef QVAPKG_TOOLS_SERVE_LIVE_RELOAD_H_
#define QVAPKG_TOOLS_SERVE_LIVE_RELOAD_H_

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build/source_watcher.h"
#include "compiler/source_map.h"
#include "library_client/library_instances.h"
#include "serve/runtime_sources.h"

namespace qvapkg::tool {

// The server answers paths below this prefix itself.  A compiled package
// holds no name that begins with "." (the compiler leaves such files out),
// so no package path can take it.
inline constexpr std::string_view kLiveReloadPrefix = "/.qvapkg/";
// The long poll: GET /.qvapkg/watch?since=VERSION.
inline constexpr std::string_view kLiveReloadWatchPath = "/.qvapkg/watch";
// The frames' console output and errors: POST /.qvapkg/log with a JSON body.
inline constexpr std::string_view kLiveReloadLogPath = "/.qvapkg/log";
inline constexpr std::size_t kLiveReloadLogBodyLimit = 64 * 1024;

struct BuildState {
  std::uint64_t version = 0;          // 0 before the first build
  std::string key;                    // latest good build; empty before one
  std::vector<std::string> messages;  // the latest build failed with these
  // What the latest build changed that open pages can take without
  // reloading; null when they must load again.
  std::optional<compiler::InPlaceChange> in_place;
  // The library instance that serves the latest good build, when it has one
  // of its own; null to ask the server's library.
  LibraryInstance library;
};

// The deepest nesting of a report's JSON, the root counted as one level;
// a report nests three deep.
inline constexpr int kReportNesting = 64;

class LiveReload {
 public:
  // What the frames report goes to terminal.
  explicit LiveReload(std::ostream& terminal = std::cerr) : terminal_(terminal) {}

  // source_map: that of the build's service script, to name the source
  // file and line of what its frames report.  library: the instance that
  // serves this build (see BuildState::library); the one of the build
  // before is released once no answer of it remains.  templates: the
  // build's .qvml texts, to show the code of a template's error.
  void PublishBuild(const std::string& key,
                    std::optional<compiler::InPlaceChange> in_place = std::nullopt,
                    std::shared_ptr<const compiler::SourceMap> source_map = nullptr,
                    LibraryInstance library = nullptr,
                    std::shared_ptr<const compiler::SourceTree> templates = nullptr);
  void PublishFailure(std::vector<std::string> messages);
  BuildState Current() const;

  // Notifies every subscriber, and every later one at once, so that the
  // server can stop.
  void Close();

  // Calls notify once, on the thread that publishes (or at once, on this
  // thread), when the version differs from since or Close is called; a
  // waiter that holds no thread meanwhile.  Unsubscribe before notify runs
  // and it never runs.
  using Subscription = std::uint64_t;
  Subscription Subscribe(std::uint64_t since, std::function<void()> notify);
  void Unsubscribe(Subscription subscription);

  // A frame's report (console output or an error) as the server received
  // it: a body of at most kLiveReloadLogBodyLimit bytes from the app's own
  // origin, {"entries": [{"frame", "level", "text", "at", "stack"}...]}.
  // Prints one line per entry, each place in the service script named by
  // its source file, line and column; an error (uncaught, a rejection or
  // console.error) is printed at the first place in the app's own code,
  // with that line of code in view.  A body of another shape, or one that
  // nests deeper than kReportNesting, prints a line saying so and gives
  // false.  located, when given, receives what the tab's banner shows of
  // each entry: {"entries": [{"place", "frame", "stack": [{"text",
  // "own"}...]} or {} for an entry that is no error, ...]}, "own" true for
  // the stack's frames in the app's own code.
  bool ReportFromBrowser(std::string_view body, Json::Value* located = nullptr);

 private:
  void NotifySubscribers();

  mutable std::mutex mutex_;
  BuildState state_;
  bool closed_ = false;
  Subscription next_subscription_ = 0;
  std::map<Subscription, std::function<void()>> subscribers_;
  RuntimeSources sources_;
  std::mutex terminal_mutex_;
  std::ostream& terminal_;
};

// {"version": N, "key": "...", "messages": [...], "inPlace": null or
// {"templates": bool, "styles": bool, "scripts": ["pages/a/a.js", ...],
// "styleTexts": {"app": CSS, "pages": {"pages/a/a": CSS, ...}} when
// styles, "pageFrame": {"templates", "namedTemplates", "components"} when
// templates}}, the long poll's answer.
Json::Value BuildStateValue(const BuildState& state);
std::string BuildStateJson(const BuildState& state);

// A page of the app with the scripts of serve --watch: every page gets the
// reporter of console output and errors at the start of its head, so that it
// runs before the page's own scripts; the app shell page ("/") also gets the
// watching script at the end of its body.
std::string WithLiveReloadScript(const std::string& page, const BuildState& state,
                                 std::string_view path = "/");

// What "/" shows while no build has succeeded yet: the problems, and the
// script that reloads once a build succeeds.
std::string NoBuildYetPage(const BuildState& state);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_LIVE_RELOAD_H_
