/*
 * Answers what open tabs ask of a watching server: a long poll for the next build's state, and the
 * reports of frames, which go to LiveReload for printing. Both refuse requests from other origins.
 * Each either returns its Answer at once or returns nullopt, and then the shared Responder sends
 * the answer later, once a build or the timer ends the poll or the report's body has been read.
 */
#include "serve/live_reload_routes.h"

#include <json/value.h>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "compiler/script_text.h"
#include "util/edit_trace.h"

namespace qvapkg::tool {

std::optional<Answer> LiveReloadRoutes::AnswerLiveReload(
    const std::string& path, const std::string& query, const Request& request,
    const std::shared_ptr<Responder>& responder) {
  LiveReload& live = live_;
  if (path != kLiveReloadWatchPath) {
    return TextAnswer(404, "qvapkg serve --watch answers only " +
                               std::string(kLiveReloadWatchPath) + " here.\n");
  }
  if (!FromOwnPage(request, false)) {
    return TextAnswer(403, "Only the app's own pages may wait for its builds.\n");
  }
  std::uint64_t since = 0;
  constexpr std::string_view kSince = "since=";
  // Walks the pairs between "&" signs. With "a=1&since=7" the first pass takes "a=1" and sets at
  // to 4, the second takes "since=7" and sets at to 12, past the size of 11, which ends the loop.
  for (std::size_t at = 0; at <= query.size();) {
    const std::size_t end = std::min(query.find('&', at), query.size());
    const std::string_view pair = std::string_view(query).substr(at, end - at);
    if (pair.starts_with(kSince)) {
      const std::string_view number = pair.substr(kSince.size());
      if (std::from_chars(number.data(), number.data() + number.size(), since).ec !=
          std::errc()) {
        // A failed from_chars leaves since unchanged, so a number from an earlier pair would
        // otherwise remain.
        since = 0;
      }
    }
    at = end + 1;
  }
  // Compares for difference, not order: a tab that holds a higher version, say from before a
  // restart, is answered at once too. HEAD never waits.
  if (request.head_only || live.Current().version != since) return StateAnswer(live);
  // fetch_add gives the count before this poll, so with a limit of 2 the counts 0 and 1 pass and 2
  // is refused. A refused poll takes its own count back; an accepted one keeps it until
  // FinishLongPoll.
  if (long_polls_.fetch_add(1) >= limits().max_long_polls) {
    --long_polls_;
    Answer answer = TextAnswer(503, "Too many tabs are waiting for a build; try again.\n");
    answer.extra_headers = "Retry-After: 1\r\n";
    return answer;
  }
  WaitForBuild(since, responder);
  return std::nullopt;
}

// The poll passes false for origin_required because browsers send no Origin header with a
// same-origin GET; a report is a POST, which carries one.
bool LiveReloadRoutes::FromOwnPage(const Request& request, bool origin_required) const {
  const auto view = [](const std::optional<std::string>& header) {
    return header ? std::optional<std::string_view>(*header) : std::nullopt;
  };
  return host_names_->IsFromOwnPage(view(request.origin), view(request.fetch_site),
                                    request.host, request.local_address, origin_required);
}

Answer LiveReloadRoutes::StateAnswer(LiveReload& live) {
  Answer answer = TextAnswer(200, BuildStateJson(live.Current()));
  answer.mime = "application/json";
  return answer;
}

void LiveReloadRoutes::WaitForBuild(std::uint64_t since,
                                    const std::shared_ptr<Responder>& responder) {
  LiveReload& live = live_;
  auto poll = std::make_shared<LongPoll>(responder);
  poll->timer.expires_after(limits().long_poll_timeout);
  // The error code is ignored: the cancel in FinishLongPoll also runs this handler, which then
  // finds waiting false. The captured poll keeps timer and responder alive.
  poll->timer.async_wait([this, poll](boost::system::error_code) { FinishLongPoll(*poll); });
  // Subscribe may call back at once, or on the publishing thread. Posting to the responder's
  // executor keeps FinishLongPoll off that thread and out of Subscribe itself, which has yet to
  // return the subscription.
  poll->subscription = live.Subscribe(since, [this, poll] {
    boost::asio::post(poll->responder->executor(), [this, poll] { FinishLongPoll(*poll); });
  });
}

void LiveReloadRoutes::FinishLongPoll(LongPoll& poll) {
  // Timer and build can both get here; the first one answers and lowers the count, the second does
  // nothing.
  if (!poll.waiting) return;
  poll.waiting = false;
  --long_polls_;
  LiveReload& live = live_;
  live.Unsubscribe(poll.subscription);
  poll.timer.cancel();
  poll.responder->Send(StateAnswer(live));
  TraceEdit("tab told");
}

std::optional<Answer> LiveReloadRoutes::AcceptReport(const Request& request,
                                                     const std::shared_ptr<Responder>& responder) {
  // Resolve needs somewhere to put the key, but only its refusal matters here.
  std::string key;
  if (host_names_->Resolve(request.host, key, request.local_address) ==
          HostNames::Match::kRefused ||
      !FromOwnPage(request, true)) {
    return TextAnswer(403, "Only the app's own pages may report to the terminal.\n");
  }
  responder->ReadBody(kLiveReloadLogBodyLimit,
                      [this, responder](Responder::Body outcome, std::string body) {
                        OnReport(outcome, body, *responder);
                      });
  return std::nullopt;
}

Answer LiveReloadRoutes::TooLarge() {
  Answer answer = TextAnswer(413, "A report to the terminal holds at most " +
                                      std::to_string(kLiveReloadLogBodyLimit) + " bytes.\n");
  // Part of the refused body may still be unread, and on a kept connection it would be taken for
  // the next request.
  answer.close = true;
  return answer;
}

void LiveReloadRoutes::OnReport(Responder::Body outcome, const std::string& body,
                                Responder& responder) {
  if (outcome == Responder::Body::kTooLarge) {
    responder.Send(TooLarge());
    return;
  }
  Json::Value located;
  const bool taken = live_.ReportFromBrowser(body, &located);
  // What the tab's banner shows of each entry: JSON, which the page reads
  // as data only.
  Answer answer = TextAnswer(200, compiler::CompactJson(located));
  answer.mime = "application/json";
  responder.Send(taken ? std::move(answer)
             : TextAnswer(400, "A report to the terminal is {\"entries\": [...]}, nested at "
                               "most " + std::to_string(kReportNesting) + " deep.\n"));
}

}  // namespace qvapkg::tool
