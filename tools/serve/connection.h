// One client connection of the server, and what all of them share.  The
// connection's members are defined by concern: the transport (reading
// heads, sending answers, timers) in connection.cpp, the answers from the
// library in library_routes.cpp, and the live-reload endpoints of
// serve --watch in live_reload_routes.cpp.
#ifndef QVAPKG_TOOLS_SERVE_CONNECTION_H_
#define QVAPKG_TOOLS_SERVE_CONNECTION_H_

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "library_client/library_loader.h"
#include "platform/usable_cpus.h"
#include "serve/client_addresses.h"
#include "serve/host_names.h"
#include "serve/http_answer.h"
#include "serve/kept_answers.h"
#include "serve/live_reload.h"
#include "serve/package_server.h"
#include "serve/request_log.h"

namespace qvapkg::tool {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

inline unsigned ThreadCount(const ServeLimits& limits) {
  if (limits.threads != 0) return limits.threads;
  return std::clamp(UsableCpuCount(), 2u, 16u);
}

// One event loop per thread, each with the connections it was given: no
// loop shares a queue or a lock with another.
struct EventLoop {
  std::unique_ptr<asio::io_context> context = std::make_unique<asio::io_context>(1);
  // Keys whose package this loop has seen answer, so loaded: touched only
  // on the loop's own thread.
  std::unordered_set<std::string> loaded_keys;
  // The answers of Server::kept this loop has sent, found here without a
  // lock; of the generation kept_generation only.
  std::unordered_map<std::string, std::shared_ptr<const KeptAnswer>> kept;
  std::uint64_t kept_generation = 0;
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
// The library is asked for a path not kept yet on one of these, with the
// copies that asking and keeping make, so that no large copy holds up a loop.
constexpr unsigned kAskingThreads = 2;

// What every connection shares.
struct Server {
  Server(const QvapkgLibrary& library_in, const ServeSettings& settings_in,
         std::ostream& log_out)
      : library(library_in),
        settings(settings_in),
        log(log_out),
        kept(settings_in.limits.max_kept_bytes),
        client_addresses(settings_in.limits.max_connections_per_address),
        event_loops(ThreadCount(settings_in.limits)) {}

  const QvapkgLibrary& library;
  const ServeSettings& settings;
  std::optional<HostNames> host_names;
  RequestLog log;
  std::atomic<std::size_t> connections{0};
  std::atomic<std::size_t> long_polls{0};
  KeptAnswers kept;
  // Bytes of answers that are not kept, held until their clients have them.
  std::atomic<std::size_t> unkept_bytes{0};
  ClientAddresses client_addresses;
  // Declared after everything a connection uses: destroying the loops
  // destroys the connections still waiting in them.
  EventLoops event_loops;
  asio::io_context& accept_loop = *event_loops.loops.front().context;
  tcp::acceptor acceptor{accept_loop};
  asio::steady_timer accept_retry{accept_loop};
  // Declared after the loops, which its work posts its answers to: it is
  // joined first.
  asio::thread_pool loading{kLoadingThreads};
  asio::thread_pool asking{kAskingThreads};

  std::vector<std::string> urls;  // Urls(), for the listing of bare names

  void Accept();
  // Refuses a connection beyond its address's share, saying so if it can.
  static void Refuse(tcp::socket& socket);
  // Drops every loop's kept answers of generations before this one.
  void DropKeptBefore(std::uint64_t generation);
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // client: the remote address, admitted by server.client_addresses.
  Connection(Server& server, EventLoop& loop, tcp::socket socket, std::string client);
  ~Connection();
  void Start() { ReadRequest(); }

 private:
  // The transport: connection.cpp.
  const ServeLimits& limits() const { return server_.settings.limits; }

  void ReadRequest();

  void OnHead(error_code error);

  static std::string_view PathOf(std::string_view target);

  // Whether a request for one of the server's own paths comes from a page
  // of the app itself, not from a page of another origin.
  bool FromOwnPage(bool origin_required) const;

  void Send(Answer answer);

  // A large body goes out in slices, each with the write timeout of its
  // own: a client that keeps reading may take as long as it needs, one that
  // stops is dropped.
  void SendMore();

  // A body kept in a file goes out from the file, as fast as the client
  // takes it, under the same timeout.
  void SendFromFile();

  void OnSent(error_code error);

  void LogRequest();

  // Ends the sending half and drops what the client still sends, for a
  // bounded time and amount, before closing.
  void Linger();

  void LingerMore();

  void Close();

  // The connection's one deadline, for whatever it waits for now.  Most
  // deadlines only move later, so the timer is seldom set again: when it
  // fires before the deadline of the moment, it waits on.  Closing the
  // socket ends the operation that waited too long.
  void ExpireAfter(Clock::duration timeout);

  void ArmTimer();

  // The package's own paths, answered by the library: library_routes.cpp.
  Answer AnswerGet();

  // The answer kept for the request, or nullptr; on the loop's thread.
  std::shared_ptr<const KeptAnswer> FindKept(const std::string& request, std::uint64_t generation);

  // The library is asked on a thread of pool (a loading one while the
  // key's package may not be loaded yet), the answer kept when it can be,
  // and sent from this loop.  Nothing of the connection is touched meanwhile
  // but what the answer brings.
  void AskElsewhere(asio::thread_pool& pool, const std::string& key, const std::string& path,
                    const std::string& query, const BuildState& build);

  // Uses nothing of the connection but the library and what the server
  // keeps, so that it may run on another thread.
  Answer AskLibrary(const std::string& key, const std::string& path, const std::string& query,
                    LiveReload* live, const BuildState& build) const;
  // The asked answer kept for every later request, or else held among the
  // bounded bytes of answers not kept (503 once they are at their bound).
  Answer KeepOrHold(Answer asked, const std::string& request, std::uint64_t generation) const;

  // The paths of serve --watch: live_reload_routes.cpp.
  Answer AnswerLiveReload(LiveReload& live, const std::string& path, const std::string& query);

  static Answer StateAnswer(LiveReload& live);

  // The long poll holds no thread: the answer goes out from whichever comes
  // first, the next build or the timer.
  void WaitForBuild(LiveReload& live, std::uint64_t since);

  void FinishLongPoll();

  // POST of a frame's report: from the app's own pages, with a body of
  // bounded size read within a bounded time.
  void AcceptReport();

  static Answer TooLarge();

  void OnReport(error_code error);

  Server& server_;
  EventLoop& loop_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::optional<http::request_parser<http::string_body>> body_parser_;
  std::string local_address_;
  std::string client_;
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
  std::string_view unsent_head_;
  std::uint64_t file_offset_ = 0;
  std::uint64_t file_end_ = 0;
  bool closing_ = false;

  std::unique_ptr<std::array<char, 16384>> linger_buffer_;
  std::size_t lingered_ = 0;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_CONNECTION_H_
