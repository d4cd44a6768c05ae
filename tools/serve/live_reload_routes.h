// The paths of serve --watch that the server answers itself: the long poll
// a tab waits on for the next build, and the reports of the frames' console
// output and errors.  Only the app's own pages may use them.
#ifndef QVAPKG_TOOLS_SERVE_LIVE_RELOAD_ROUTES_H_
#define QVAPKG_TOOLS_SERVE_LIVE_RELOAD_ROUTES_H_

#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "serve/host_names.h"
#include "serve/http_answer.h"
#include "serve/live_reload.h"
#include "serve/route.h"
#include "serve/serve_limits.h"

namespace qvapkg::tool {

class LiveReloadRoutes {
 public:
  // host_names is filled in once the server is bound, before the first
  // request.
  LiveReloadRoutes(LiveReload& live, const ServeLimits& limits,
                   const std::optional<HostNames>& host_names)
      : live_(live), limits_(limits), host_names_(host_names) {}

  // GET and HEAD of a path below kLiveReloadPrefix, with the query.
  std::optional<Answer> AnswerLiveReload(const std::string& path, const std::string& query,
                                         const Request& request,
                                         const std::shared_ptr<Responder>& responder);

  // POST of a frame's report: from the app's own pages, with a body of
  // bounded size read within a bounded time.
  std::optional<Answer> AcceptReport(const Request& request,
                                     const std::shared_ptr<Responder>& responder);

 private:
  // One tab waiting for the next build.
  struct LongPoll {
    explicit LongPoll(std::shared_ptr<Responder> responder_in)
        : responder(std::move(responder_in)), timer(responder->executor()) {}
    std::shared_ptr<Responder> responder;
    boost::asio::steady_timer timer;
    LiveReload::Subscription subscription = 0;
    bool waiting = true;
  };

  const ServeLimits& limits() const { return limits_; }

  // Whether a request for one of the server's own paths comes from a page
  // of the app itself, not from a page of another origin.
  bool FromOwnPage(const Request& request, bool origin_required) const;

  static Answer StateAnswer(LiveReload& live);

  // The long poll holds no thread: the answer goes out from whichever comes
  // first, the next build or the timer.
  void WaitForBuild(std::uint64_t since, const std::shared_ptr<Responder>& responder);

  void FinishLongPoll(LongPoll& poll);

  static Answer TooLarge();

  void OnReport(Responder::Body outcome, const std::string& body, Responder& responder);

  LiveReload& live_;
  const ServeLimits& limits_;
  const std::optional<HostNames>& host_names_;
  std::atomic<std::size_t> long_polls_{0};
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_LIVE_RELOAD_ROUTES_H_
