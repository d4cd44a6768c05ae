#include "serve/connection.h"

#include <json/value.h>

#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <charconv>
#include <utility>

#include "compiler/script_text.h"

namespace qvapkg::tool {

Answer Connection::AnswerLiveReload(LiveReload& live, const std::string& path,
                                    const std::string& query) {
  if (path != kLiveReloadWatchPath) {
    return TextAnswer(404, "qvapkg serve --watch answers only " +
                               std::string(kLiveReloadWatchPath) + " here.\n");
  }
  if (!FromOwnPage(false)) {
    return TextAnswer(403, "Only the app's own pages may wait for its builds.\n");
  }
  std::uint64_t since = 0;
  constexpr std::string_view kSince = "since=";
  for (std::size_t at = 0; at <= query.size();) {
    const std::size_t end = std::min(query.find('&', at), query.size());
    const std::string_view pair = std::string_view(query).substr(at, end - at);
    if (pair.starts_with(kSince)) {
      const std::string_view number = pair.substr(kSince.size());
      if (std::from_chars(number.data(), number.data() + number.size(), since).ec !=
          std::errc()) {
        since = 0;
      }
    }
    at = end + 1;
  }
  if (head_only_ || live.Current().version != since) return StateAnswer(live);
  if (server_.long_polls.fetch_add(1) >= limits().max_long_polls) {
    --server_.long_polls;
    Answer answer = TextAnswer(503, "Too many tabs are waiting for a build; try again.\n");
    answer.extra_headers = "Retry-After: 1\r\n";
    return answer;
  }
  WaitForBuild(live, since);
  return {};
}

Answer Connection::StateAnswer(LiveReload& live) {
  Answer answer = TextAnswer(200, BuildStateJson(live.Current()));
  answer.mime = "application/json";
  return answer;
}

void Connection::WaitForBuild(LiveReload& live, std::uint64_t since) {
  long_poll_ = true;
  deadline_ = Clock::time_point::max();
  auto self = shared_from_this();
  poll_timer_.expires_after(limits().long_poll_timeout);
  poll_timer_.async_wait([self](error_code) { self->FinishLongPoll(); });
  subscription_ = live.Subscribe(since, [self] {
    asio::post(self->socket_.get_executor(), [self] { self->FinishLongPoll(); });
  });
}

void Connection::FinishLongPoll() {
  if (!long_poll_) return;
  long_poll_ = false;
  --server_.long_polls;
  LiveReload& live = *server_.settings.live_reload;
  live.Unsubscribe(subscription_);
  poll_timer_.cancel();
  Send(StateAnswer(live));
}

void Connection::AcceptReport() {
  std::string key;
  if (server_.host_names->Resolve(host_, key, local_address_) == HostNames::Match::kRefused ||
      !FromOwnPage(true)) {
    Send(TextAnswer(403, "Only the app's own pages may report to the terminal.\n"));
    return;
  }
  const auto length = parser_->content_length();
  if (length && *length > kLiveReloadLogBodyLimit) {
    Send(TooLarge());
    return;
  }
  body_parser_.emplace(std::move(*parser_));
  body_parser_->body_limit(kLiveReloadLogBodyLimit);
  ExpireAfter(limits().body_timeout);
  http::async_read(socket_, buffer_, *body_parser_,
                   [self = shared_from_this()](error_code error, std::size_t) {
                     self->OnReport(error);
                   });
}

Answer Connection::TooLarge() {
  Answer answer = TextAnswer(413, "A report to the terminal holds at most " +
                                      std::to_string(kLiveReloadLogBodyLimit) + " bytes.\n");
  answer.close = true;
  return answer;
}

void Connection::OnReport(error_code error) {
  if (error == http::error::body_limit) {
    Send(TooLarge());
    return;
  }
  if (error) {
    Close();
    return;
  }
  body_follows_ = false;
  Json::Value located;
  const bool taken =
      server_.settings.live_reload->ReportFromBrowser(body_parser_->get().body(), &located);
  body_parser_.reset();
  // What the tab's banner shows of each entry: JSON, which the page reads
  // as data only.
  Answer answer = TextAnswer(200, compiler::CompactJson(located));
  answer.mime = "application/json";
  Send(taken ? std::move(answer)
             : TextAnswer(400, "A report to the terminal is {\"entries\": [...]}, nested at "
                               "most " + std::to_string(kReportNesting) + " deep.\n"));
}

}  // namespace qvapkg::tool
