#include "serve/package_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>
#include <unordered_set>

#include "util/display_name.h"
#include "qvapkg/entry_path.h"
#include "serve/favicon.h"
#include "serve/host_names.h"
#include "platform/machine_addresses.h"
#include "serve/request_log.h"

namespace qvapkg::tool {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

std::string UrlHost(const std::string& host) {
  if (IsEveryAddress(host)) return "127.0.0.1";
  if (host.find(':') != std::string::npos) return "[" + host + "]";
  return host;
}

std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path as the library names entries: every %XX turned into its byte
// ("+" stays, as it does in a path); a malformed escape stays as it is.
std::string DecodePath(std::string_view encoded) {
  std::string path;
  path.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      const int high = HexDigit(encoded[i + 1]);
      const int low = HexDigit(encoded[i + 2]);
      if (high >= 0 && low >= 0) {
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    path.push_back(encoded[i]);
  }
  return path;
}

// A MIME type goes into a header line: anything but printable ASCII would
// let it end the line.
bool IsHeaderText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The address of this machine a connection arrived at, as a Host header
// would write it; IPv4 reached through an IPv6 socket is written as IPv4.
std::string LocalAddress(const tcp::socket& socket) {
  error_code error;
  asio::ip::address address = socket.local_endpoint(error).address();
  if (error) return "";
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

std::string_view ReasonPhrase(unsigned status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

// One answer, with its body either in a buffer of the library's (sent as it
// is, freed once sent) or in text of the server's own.
struct Answer {
  unsigned status = 200;
  std::string mime = "text/plain";
  std::string text;
  std::optional<LibraryAnswer> library;  // sent from the library's own buffers
  std::string extra_headers;  // whole lines, each ending in CRLF
  bool close = false;

  std::string_view body() const {
    return library ? library->body() : std::string_view(text);
  }
};

Answer TextAnswer(unsigned status, std::string text) {
  Answer answer;
  answer.status = status;
  answer.text = std::move(text);
  return answer;
}

// Bytes of a refused request's body read and dropped before closing, so
// that the client is not reset before it reads the answer; bounded in size
// and time, never stored.
constexpr std::size_t kLingerBytes = 1 << 20;
constexpr std::chrono::seconds kLingerTime{1};

// How much of a body one write hands to the system before the write timeout
// starts again.
constexpr std::size_t kWriteSlice = 1 << 20;

// When the process has no descriptor left, accepting again at once would
// only fail again.
constexpr std::chrono::milliseconds kAcceptRetry{50};

unsigned ThreadCount(const ServeLimits& limits) {
  if (limits.threads != 0) return limits.threads;
  return std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
}

// One event loop per thread, each with the connections it was given: no
// loop shares a queue or a lock with another.
struct EventLoop {
  std::unique_ptr<asio::io_context> context = std::make_unique<asio::io_context>(1);
  // Keys whose package this loop has seen answer, so loaded: touched only
  // on the loop's own thread.
  std::unordered_set<std::string> loaded_keys;
};

struct EventLoops {
  explicit EventLoops(unsigned count) : loops(count) {
    for (EventLoop& loop : loops) {
      // A loop without connections keeps running until stopped.
      guards.emplace_back(loop.context->get_executor());
    }
  }
  EventLoop& next() {
    return loops[next_loop.fetch_add(1, std::memory_order_relaxed) % loops.size()];
  }

  std::vector<EventLoop> loops;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::atomic<std::size_t> next_loop{0};
};

// A package's first request loads it, which can take a second or more for
// a large one; it runs on one of these threads, so that the other
// connections of its loop go on meanwhile.
constexpr unsigned kLoadingThreads = 4;

// What every connection shares.
struct Server {
  Server(const QvapkgLibrary& library_in, const ServeSettings& settings_in,
         std::ostream& log_out)
      : library(library_in),
        settings(settings_in),
        log(log_out),
        event_loops(ThreadCount(settings_in.limits)) {}

  const QvapkgLibrary& library;
  const ServeSettings& settings;
  std::optional<HostNames> host_names;
  RequestLog log;
  std::atomic<std::size_t> connections{0};
  std::atomic<std::size_t> long_polls{0};
  // Declared after everything a connection uses: destroying the loops
  // destroys the connections still waiting in them.
  EventLoops event_loops;
  asio::io_context& accept_loop = *event_loops.loops.front().context;
  tcp::acceptor acceptor{accept_loop};
  asio::steady_timer accept_retry{accept_loop};
  // Declared after the loops, which its work posts its answers to: it is
  // joined first.
  asio::thread_pool loading{kLoadingThreads};

  std::vector<std::string> urls;  // Urls(), for the listing of bare names

  void Accept();
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server& server, EventLoop& loop, tcp::socket socket)
      : server_(server),
        loop_(loop),
        socket_(std::move(socket)),
        buffer_(server.settings.limits.max_request_head + kLiveReloadLogBodyLimit),
        deadline_timer_(socket_.get_executor()),
        poll_timer_(socket_.get_executor()) {
    ++server_.connections;
    local_address_ = LocalAddress(socket_);
    error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
  }
  ~Connection() { --server_.connections; }

  void Start() { ReadRequest(); }

 private:
  const ServeLimits& limits() const { return server_.settings.limits; }

  void ReadRequest() {
    head_only_ = false;
    body_follows_ = false;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits().max_request_head));
    // This parser reads heads only; a body is refused or capped later, by
    // what the request is, and its announced size alone is no error yet.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    ExpireAfter(limits().request_timeout);
    http::async_read_header(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](error_code error, std::size_t) {
          self->OnHead(error);
        });
  }

  void OnHead(error_code error) {
    if (error == http::error::header_limit) {
      start_ = Clock::now();
      method_ = "-";
      target_ = "-";
      Answer answer = TextAnswer(431, "The request's head is larger than qvapkg serve reads.\n");
      answer.close = true;
      Send(std::move(answer));
      return;
    }
    if (error == http::error::end_of_stream ||
        error == asio::error::operation_aborted || error == asio::error::connection_reset ||
        error == asio::error::eof) {
      Close();
      return;
    }
    start_ = Clock::now();
    if (error) {
      method_ = "-";
      target_ = "-";
      Answer answer =
          TextAnswer(400, "qvapkg serve cannot read this request: " + error.message() + ".\n");
      answer.close = true;
      Send(std::move(answer));
      return;
    }
    const auto& request = parser_->get();
    method_ = std::string(request.method_string());
    target_ = std::string(request.target());
    host_ = std::string(request[http::field::host]);
    keep_alive_ = request.keep_alive();
    http10_ = request.version() < 11;
    // A body that is not read leaves the connection out of step.
    body_follows_ = !parser_->is_done();

    const http::verb method = request.method();
    if (method == http::verb::get || method == http::verb::head) {
      head_only_ = method == http::verb::head;
      Answer answer = AnswerGet();
      if (!long_poll_ && !waiting_for_library_) Send(std::move(answer));
      return;
    }
    head_only_ = false;
    if (method == http::verb::post && server_.settings.live_reload != nullptr &&
        PathOf(target_) == kLiveReloadLogPath) {
      AcceptReport();
      return;
    }
    Answer answer = TextAnswer(405, "qvapkg serve answers only GET and HEAD requests.\n");
    answer.extra_headers = "Allow: GET, HEAD\r\n";
    Send(std::move(answer));
  }

  static std::string_view PathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
  }

  // Whether a request for one of the server's own paths comes from a page
  // of the app itself, not from a page of another origin.
  bool FromOwnPage(bool origin_required) const {
    const auto& request = parser_->get();
    const auto header = [&](auto name) -> std::optional<std::string_view> {
      const auto found = request.find(name);
      if (found == request.end()) return std::nullopt;
      return View(found->value());
    };
    return server_.host_names->IsFromOwnPage(header(http::field::origin),
                                             header("Sec-Fetch-Site"), host_, local_address_,
                                             origin_required);
  }

  Answer AnswerGet() {
    const HostNames& names = *server_.host_names;
    std::string key;
    const HostNames::Match match = names.Resolve(host_, key, local_address_);
    if (match == HostNames::Match::kRefused) {
      return TextAnswer(403,
                        "qvapkg serve answers only the names it serves; this "
                        "Host header names something else.\n");
    }
    if (target_.empty() || target_.front() != '/') {
      return TextAnswer(400, "qvapkg serve answers only paths beginning with \"/\".\n");
    }
    const std::size_t mark = target_.find('?');
    const std::string path = DecodePath(std::string_view(target_).substr(0, mark));
    const std::string query = mark == std::string::npos ? std::string() : target_.substr(mark + 1);
    if (path.find('\0') != std::string::npos) {
      return TextAnswer(400, "The path holds a NUL byte.\n");
    }
    // No tool writes such a name, and a browser never asks for one.
    if (path != "/" && !IsPlainEntryName(path)) {
      return TextAnswer(404, "No package file has an empty, \".\" or \"..\" "
                             "component in its name.\n");
    }
    if (path == kFaviconPath) {
      Answer answer = TextAnswer(200, std::string(FaviconImage()));
      answer.mime = kFaviconMimeType;
      return answer;
    }
    if (match == HostNames::Match::kBare) {
      std::string text = "Several packages are served here; open one of:\n";
      for (const std::string& url : server_.urls) text += url + "\n";
      return TextAnswer(path == "/" ? 200 : 404, std::move(text));
    }
    LiveReload* live = server_.settings.live_reload;
    BuildState build;
    if (live != nullptr) {
      if (path.starts_with(kLiveReloadPrefix)) return AnswerLiveReload(*live, path, query);
      build = live->Current();
      if (build.key.empty()) {
        if (path == "/") {
          Answer answer = TextAnswer(200, NoBuildYetPage(build));
          answer.mime = "text/html";
          return answer;
        }
        return TextAnswer(503,
                          "No build of the app has succeeded yet; the terminal running "
                          "qvapkg serve --watch says what is wrong.\n");
      }
      key = build.key;
    }

    if (loop_.loaded_keys.count(key) != 0) return AskLibrary(key, path, query, live, build);
    WaitForFirstLoad(key, path, query, build);
    return {};
  }

  // The key's package may not be loaded yet: the library is asked on a
  // loading thread, and the answer comes back to this loop.  Nothing of
  // the connection is touched meanwhile but what the answer brings.
  void WaitForFirstLoad(const std::string& key, const std::string& path,
                        const std::string& query, const BuildState& build) {
    waiting_for_library_ = true;
    // The load takes what it takes; the write timeout starts once it is done.
    deadline_ = Clock::time_point::max();
    asio::post(server_.loading, [self = shared_from_this(), key, path, query, build] {
      auto answer = std::make_shared<Answer>(
          self->AskLibrary(key, path, query, self->server_.settings.live_reload, build));
      asio::post(self->socket_.get_executor(), [self, key, answer] {
        self->waiting_for_library_ = false;
        if (answer->status != 500) self->loop_.loaded_keys.insert(key);
        self->Send(std::move(*answer));
      });
    });
  }

  // Uses nothing of the connection but the library, so that it may run on
  // another thread.
  Answer AskLibrary(const std::string& key, const std::string& path, const std::string& query,
                    LiveReload* live, const BuildState& build) const {
    LibraryAnswer asked = server_.library.Ask(key, path, query);
    const std::int32_t status = asked.status();
    if (status < 0) {
      return TextAnswer(500, "The library gave no answer for the package \"" + key +
                                 "\": its file is missing or cannot be read.\n");
    }
    Answer answer;
    answer.status = static_cast<unsigned>(status);
    answer.mime = "application/octet-stream";
    if (!asked.mime().empty() && IsHeaderText(asked.mime())) answer.mime = asked.mime();
    answer.library = std::move(asked);
    // Every page of the app reports to the terminal; the shell also waits
    // for builds.
    if (live != nullptr && status == 200 && answer.mime.starts_with("text/html")) {
      answer.text = WithLiveReloadScript(std::string(answer.body()), build, path);
      answer.library.reset();
    }
    return answer;
  }

  Answer AnswerLiveReload(LiveReload& live, const std::string& path, const std::string& query) {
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

  static Answer StateAnswer(LiveReload& live) {
    Answer answer = TextAnswer(200, BuildStateJson(live.Current()));
    answer.mime = "application/json";
    return answer;
  }

  // The long poll holds no thread: the answer goes out from whichever comes
  // first, the next build or the timer.
  void WaitForBuild(LiveReload& live, std::uint64_t since) {
    long_poll_ = true;
    deadline_ = Clock::time_point::max();
    auto self = shared_from_this();
    poll_timer_.expires_after(limits().long_poll_timeout);
    poll_timer_.async_wait([self](error_code) { self->FinishLongPoll(); });
    subscription_ = live.Subscribe(since, [self] {
      asio::post(self->socket_.get_executor(), [self] { self->FinishLongPoll(); });
    });
  }

  void FinishLongPoll() {
    if (!long_poll_) return;
    long_poll_ = false;
    --server_.long_polls;
    LiveReload& live = *server_.settings.live_reload;
    live.Unsubscribe(subscription_);
    poll_timer_.cancel();
    Send(StateAnswer(live));
  }

  // POST of a frame's report: from the app's own pages, with a body of
  // bounded size read within a bounded time.
  void AcceptReport() {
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

  static Answer TooLarge() {
    Answer answer = TextAnswer(413, "A report to the terminal holds at most " +
                                        std::to_string(kLiveReloadLogBodyLimit) + " bytes.\n");
    answer.close = true;
    return answer;
  }

  void OnReport(error_code error) {
    if (error == http::error::body_limit) {
      Send(TooLarge());
      return;
    }
    if (error) {
      Close();
      return;
    }
    body_follows_ = false;
    server_.settings.live_reload->ReportFromBrowser(body_parser_->get().body());
    body_parser_.reset();
    Answer answer;
    answer.status = 204;
    Send(std::move(answer));
  }

  void Send(Answer answer) {
    answer_ = std::move(answer);
    closing_ = answer_.close || !keep_alive_ || body_follows_;
    const std::string_view body = answer_.body();
    head_.clear();
    head_ += "HTTP/1.1 ";
    head_ += std::to_string(answer_.status);
    head_ += ' ';
    head_ += ReasonPhrase(answer_.status);
    head_ += "\r\n";
    if (answer_.status != 204) {
      head_ += "Content-Type: ";
      head_ += answer_.mime;
      head_ += "\r\nContent-Length: ";
      head_ += std::to_string(body.size());
      head_ += "\r\n";
    }
    // A package is installed afresh at every start; stale copies would hide
    // that.  No page of another origin may frame the app's pages: it could
    // make them act for it.
    head_ +=
        "Cache-Control: no-store\r\n"
        "Content-Security-Policy: frame-ancestors 'self'\r\n"
        "X-Frame-Options: SAMEORIGIN\r\n";
    head_ += answer_.extra_headers;
    if (closing_) {
      head_ += "Connection: close\r\n";
    } else if (http10_) {
      head_ += "Connection: keep-alive\r\n";
    }
    head_ += "\r\n";
    sent_body_ = head_only_ ? std::string_view() : body;
    // Logged as the answer leaves: a client may have it, and the server may
    // stop, before the write's completion runs.
    LogRequest();
    const std::size_t first = std::min(sent_body_.size(), kWriteSlice);
    const std::array<asio::const_buffer, 2> buffers = {
        asio::buffer(head_), asio::buffer(sent_body_.data(), first)};
    sent_body_.remove_prefix(first);
    ExpireAfter(limits().write_timeout);
    asio::async_write(socket_, buffers,
                      [self = shared_from_this()](error_code error, std::size_t) {
                        self->OnSent(error);
                      });
  }

  // A large body goes out in slices, each with the write timeout of its
  // own: a client that keeps reading may take as long as it needs, one that
  // stops is dropped.
  void SendMore() {
    const std::size_t slice = std::min(sent_body_.size(), kWriteSlice);
    const asio::const_buffer buffer = asio::buffer(sent_body_.data(), slice);
    sent_body_.remove_prefix(slice);
    ExpireAfter(limits().write_timeout);
    asio::async_write(socket_, buffer,
                      [self = shared_from_this()](error_code error, std::size_t) {
                        self->OnSent(error);
                      });
  }

  void OnSent(error_code error) {
    if (!error && !sent_body_.empty()) {
      SendMore();
      return;
    }
    answer_ = Answer();
    if (error) {
      Close();
      return;
    }
    if (closing_) {
      Linger();
      return;
    }
    ReadRequest();
  }

  void LogRequest() {
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start_;
    char time[32];
    std::snprintf(time, sizeof time, "%.2f ms", elapsed.count());
    std::string line = method_;
    line += ' ';
    line += DisplayName(target_);
    line += ' ';
    line += std::to_string(answer_.status);
    line += ' ';
    line += std::to_string(answer_.body().size());
    line += " bytes ";
    line += time;
    server_.log.Add(line);
  }

  // Ends the sending half and drops what the client still sends, for a
  // bounded time and amount, before closing.
  void Linger() {
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    linger_buffer_ = std::make_unique<std::array<char, 16384>>();
    ExpireAfter(kLingerTime);
    LingerMore();
  }

  void LingerMore() {
    socket_.async_read_some(asio::buffer(*linger_buffer_),
                            [self = shared_from_this()](error_code error, std::size_t size) {
                              self->lingered_ += size;
                              if (error || self->lingered_ > kLingerBytes) {
                                self->Close();
                              } else {
                                self->LingerMore();
                              }
                            });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    deadline_timer_.cancel();
    poll_timer_.cancel();
  }

  // The connection's one deadline, for whatever it waits for now.  Most
  // deadlines only move later, so the timer is seldom set again: when it
  // fires before the deadline of the moment, it waits on.  Closing the
  // socket ends the operation that waited too long.
  void ExpireAfter(Clock::duration timeout) {
    deadline_ = Clock::now() + timeout;
    if (!timer_armed_ || deadline_ < timer_expiry_) ArmTimer();
  }

  void ArmTimer() {
    timer_armed_ = true;
    timer_expiry_ = deadline_;
    deadline_timer_.expires_at(timer_expiry_);
    deadline_timer_.async_wait([self = shared_from_this()](error_code error) {
      // A timer set again cancels its earlier wait.
      if (error == asio::error::operation_aborted) return;
      self->timer_armed_ = false;
      if (self->closed_) return;
      if (Clock::now() >= self->deadline_) {
        self->Close();
      } else {
        self->ArmTimer();
      }
    });
  }

  Server& server_;
  EventLoop& loop_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::optional<http::request_parser<http::string_body>> body_parser_;
  std::string local_address_;
  bool closed_ = false;

  Clock::time_point deadline_;
  asio::steady_timer deadline_timer_;
  bool timer_armed_ = false;
  Clock::time_point timer_expiry_;

  // The request being answered.
  Clock::time_point start_;
  std::string method_;
  std::string target_;
  std::string host_;
  bool keep_alive_ = true;
  bool http10_ = false;
  bool body_follows_ = false;
  bool head_only_ = false;

  bool long_poll_ = false;
  bool waiting_for_library_ = false;
  asio::steady_timer poll_timer_;
  LiveReload::Subscription subscription_ = 0;

  Answer answer_;
  std::string head_;
  std::string_view sent_body_;
  bool closing_ = false;

  std::unique_ptr<std::array<char, 16384>> linger_buffer_;
  std::size_t lingered_ = 0;
};

void Server::Accept() {
  if (connections >= settings.limits.max_connections) {
    // Connections beyond the limit wait in the listening queue until one
    // closes; the request timeout closes idle ones.
    accept_retry.expires_after(kAcceptRetry);
    accept_retry.async_wait([this](error_code error) {
      if (!error) Accept();
    });
    return;
  }
  EventLoop& loop = event_loops.next();
  acceptor.async_accept(*loop.context, [this, &loop](error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (error) {
      accept_retry.expires_after(kAcceptRetry);
      accept_retry.async_wait([this](error_code wait_error) {
        if (!wait_error) Accept();
      });
      return;
    }
    std::make_shared<Connection>(*this, loop, std::move(socket))->Start();
    Accept();
  });
}

}  // namespace

struct PackageServer::Impl : Server {
  using Server::Server;
};

PackageServer::PackageServer(const QvapkgLibrary& library,
                             ServeSettings settings, std::ostream& log)
    : library_(library),
      settings_(std::move(settings)),
      impl_(std::make_unique<Impl>(library_, settings_, log)) {}

PackageServer::~PackageServer() = default;

bool PackageServer::Bind(std::string& error) {
  error_code failure;
  asio::ip::address address;
  if (IsEveryAddress(settings_.host)) {
    const bool v6 = settings_.host.find(':') != std::string::npos;
    address = v6 ? asio::ip::address(asio::ip::address_v6::any())
                 : asio::ip::address(asio::ip::address_v4::any());
  } else {
    std::string host = settings_.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    if (host == "localhost") host = "127.0.0.1";
    address = asio::ip::make_address(host, failure);
  }
  const auto describe = [&](const error_code& reason) {
    error = "cannot listen on " + UrlHost(settings_.host) + ":" +
            std::to_string(settings_.port) + ": ";
    if (reason == asio::error::address_in_use) {
      error += "the port is in use; pick another with --port (0 picks a free one)";
    } else {
      error += reason.message();
    }
    return false;
  };
  if (failure) {
    error = "cannot listen on " + settings_.host +
            ": not an address of this machine; give one such as 127.0.0.1, "
            "0.0.0.0 or ::";
    return false;
  }
  tcp::acceptor& acceptor = impl_->acceptor;
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings_.port));
  acceptor.open(endpoint.protocol(), failure);
  if (failure) return describe(failure);
  // Lets a restarted serve take its port back at once, while a second
  // server on the same port still fails to bind.
  acceptor.set_option(tcp::acceptor::reuse_address(true), failure);
  if (address.is_v6()) {
    // "::" means every address, IPv4 ones included.
    acceptor.set_option(asio::ip::v6_only(false), failure);
  }
  acceptor.bind(endpoint, failure);
  if (failure) return describe(failure);
  acceptor.listen(asio::socket_base::max_listen_connections, failure);
  if (failure) return describe(failure);
  settings_.port = acceptor.local_endpoint().port();
  impl_->host_names.emplace(settings_.keys, settings_.host, settings_.port);
  impl_->urls = Urls();
  return true;
}

std::vector<std::string> PackageServer::Urls() const {
  const std::string port = std::to_string(settings_.port);
  if (settings_.keys.size() == 1) {
    return {"http://" + UrlHost(settings_.host) + ":" + port + "/"};
  }
  std::vector<std::string> urls;
  for (const std::string& key : settings_.keys) {
    urls.push_back("http://" + key + ".localhost:" + port + "/");
  }
  return urls;
}

std::vector<std::string> PackageServer::OtherAddressUrls() const {
  std::vector<std::string> urls;
  if (settings_.keys.size() != 1 || !IsEveryAddress(settings_.host)) return urls;
  const bool v4_only = settings_.host.find(':') == std::string::npos;
  for (const std::string& address : MachineAddresses()) {
    const bool v6 = address.find(':') != std::string::npos;
    if (v6 && v4_only) continue;
    if (address == "127.0.0.1") continue;
    urls.push_back("http://" + (v6 ? "[" + address + "]" : address) + ":" +
                   std::to_string(settings_.port) + "/");
  }
  return urls;
}

bool PackageServer::Run() {
  if (!impl_->acceptor.is_open()) return false;
  auto& loops = impl_->event_loops.loops;
  asio::post(impl_->accept_loop, [this] { impl_->Accept(); });
  std::vector<std::thread> pool;
  for (std::size_t i = 1; i < loops.size(); ++i) {
    pool.emplace_back([&context = *loops[i].context] { context.run(); });
  }
  loops.front().context->run();
  for (std::thread& thread : pool) thread.join();
  impl_->log.Finish();
  return true;
}

void PackageServer::Stop() {
  // Long polls hold no thread, but a tab would wait for its timer.
  if (settings_.live_reload != nullptr) settings_.live_reload->Close();
  for (EventLoop& loop : impl_->event_loops.loops) loop.context->stop();
}

}  // namespace qvapkg::tool
