// The package's own paths, answered by the library: each request's Host
// names the package, the path is decoded as the library names entries, and
// the library's answer is kept to be sent again (kept_answers.h) or held
// until its client has it.  Under serve --watch the paths below
// kLiveReloadPrefix go to the live-reload routes, and the pages answered
// carry the live-reload scripts.
#ifndef QVAPKG_TOOLS_SERVE_LIBRARY_ROUTES_H_
#define QVAPKG_TOOLS_SERVE_LIBRARY_ROUTES_H_

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "library_client/library_loader.h"
#include "serve/event_loops.h"
#include "serve/host_names.h"
#include "serve/http_answer.h"
#include "serve/kept_answers.h"
#include "serve/live_reload.h"
#include "serve/live_reload_routes.h"
#include "serve/route.h"
#include "serve/serve_limits.h"

namespace qvapkg::tool {

// A package's first request loads it, which can take a second or more for
// a large one; it runs on one of these threads, so that the other
// connections of its loop go on meanwhile.
constexpr unsigned kLoadingThreads = 4;
// The library is asked for a path not kept yet on one of these, with the
// copies that asking and keeping make, so that no large copy holds up a loop.
constexpr unsigned kAskingThreads = 2;

class LibraryRoutes {
 public:
  // live and live_routes: those of serve --watch, or null.  host_names and
  // urls are filled in once the server is bound, before the first request.
  // kept_folder: where large kept bodies are written (KeptAnswers).
  // Its threads post answers to the loops: destroy it before them.
  LibraryRoutes(const QvapkgLibrary& library, const ServeLimits& limits,
                const std::filesystem::path& kept_folder, LiveReload* live,
                LiveReloadRoutes* live_routes, const std::optional<HostNames>& host_names,
                const std::vector<std::string>& urls, EventLoops& loops);

  // GET and HEAD.
  std::optional<Answer> AnswerGet(const Request& request,
                                  const std::shared_ptr<Responder>& responder);

 private:
  // What a loop has seen, touched only on the loop's own thread.
  struct LoopState {
    // Keys whose package this loop has seen answer, so loaded.
    std::unordered_set<std::string> loaded_keys;
    // The answers of kept_ this loop has sent, found here without a lock;
    // of the generation kept_generation only.
    std::unordered_map<std::string, std::shared_ptr<const KeptAnswer>> kept;
    std::uint64_t kept_generation = 0;
  };

  // The answer kept for the request, or nullptr; on the loop's thread.
  std::shared_ptr<const KeptAnswer> FindKept(std::size_t loop, const std::string& request,
                                             std::uint64_t generation);

  // The library is asked on a thread of pool (a loading one while the
  // key's package may not be loaded yet), the answer kept when it can be,
  // and sent from the connection's loop.
  void AskElsewhere(boost::asio::thread_pool& pool, const std::shared_ptr<Responder>& responder,
                    std::size_t loop, const std::string& key, const std::string& path,
                    const std::string& query, const BuildState& build);

  // Uses nothing but the library and what the server keeps, so that it may
  // run on another thread.
  Answer AskLibrary(const std::string& key, const std::string& path, const std::string& query,
                    LiveReload* live, const BuildState& build) const;
  // The asked answer kept for every later request, or else held among the
  // bounded bytes of answers not kept (503 once they are at their bound).
  Answer KeepOrHold(Answer asked, const std::string& request, std::uint64_t generation);

  // Drops every loop's kept answers of generations before this one.
  void DropKeptBefore(std::uint64_t generation);

  const ServeLimits& limits() const { return limits_; }

  const QvapkgLibrary& library_;
  const ServeLimits& limits_;
  LiveReload* live_;
  LiveReloadRoutes* live_routes_;
  const std::optional<HostNames>& host_names_;
  const std::vector<std::string>& urls_;  // for the listing of bare names
  EventLoops& loops_;
  std::vector<LoopState> loop_states_;
  KeptAnswers kept_;
  // Bytes of answers that are not kept, held until their clients have them;
  // shared with those answers, which may outlive this object in a loop
  // destroyed after it.
  std::shared_ptr<std::atomic<std::size_t>> unkept_bytes_ =
      std::make_shared<std::atomic<std::size_t>>(0);
  // Declared last: their work uses everything above, so they are joined
  // first.
  boost::asio::thread_pool loading_{kLoadingThreads};
  boost::asio::thread_pool asking_{kAskingThreads};
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_LIBRARY_ROUTES_H_
