// An HTTP server that answers GET and HEAD requests for installed packages
// through the library's OpenUrl, as a host browser would.
//
// Connections are served by a few threads that never wait on a client: a
// connection that is idle, sends its request slowly or waits for the next
// build holds a socket and a timer, not a thread, so none of them keeps an
// ordinary request waiting.
#ifndef QVAPKG_TOOLS_SERVE_PACKAGE_SERVER_H_
#define QVAPKG_TOOLS_SERVE_PACKAGE_SERVER_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "library_client/library_loader.h"
#include "serve/live_reload.h"

namespace qvapkg::tool {

// How long a client may take, and how much it may hold.
struct ServeLimits {
  // From the moment a connection waits for a request (a new connection, or
  // one kept alive after an answer) until its head has arrived whole.
  std::chrono::milliseconds request_timeout{10'000};
  // Reading the one body the server accepts, a frame's report.
  std::chrono::milliseconds body_timeout{10'000};
  // A client that takes none of an answer for this long is dropped.
  std::chrono::milliseconds write_timeout{30'000};
  // A tab waits this long for the next build; well before browsers give up.
  std::chrono::milliseconds long_poll_timeout{25'000};
  std::size_t max_request_head = 16 * 1024;
  std::size_t max_long_polls = 256;
  std::size_t max_connections = 10'000;
  // Connections one client address may hold open at once; more are
  // refused, so that one client cannot keep the others waiting.
  std::size_t max_connections_per_address = 1'000;
  // Answers kept to be sent again, bodies and bookkeeping together.
  std::size_t max_kept_bytes = std::size_t{1} << 30;
  // Answers not kept (beyond max_kept_bytes, or not found) held at once
  // until their clients have them; beyond it a request is answered 503.
  std::size_t max_unkept_bytes = std::size_t{256} << 20;
  // Threads that serve the connections; 0 for one per CPU this process may
  // use, 2 to 16.
  unsigned threads = 0;
};

struct ServeSettings {
  std::vector<std::string> keys;   // installed packages, one or more
  std::string host = "127.0.0.1";  // address to listen on
  int port = 8080;                 // 0 picks a free port
  // Watch mode (one key, the stable name of the app): requests go to the
  // key of the latest good build, the server answers the live-reload paths,
  // and the app shell page carries the watching script.
  LiveReload* live_reload = nullptr;
  // Every answered request is logged; when false, only those that failed
  // (a status of 400 or more), so that a watch's terminal shows builds,
  // problems and the app's console.
  bool log_every_request = true;
  ServeLimits limits{};
};

class PackageServer {
 public:
  // The library must outlive the server.  Request lines go to log, written
  // from one thread of the server's own.
  PackageServer(const QvapkgLibrary& library, ServeSettings settings,
                std::ostream& log);
  ~PackageServer();
  PackageServer(const PackageServer&) = delete;
  PackageServer& operator=(const PackageServer&) = delete;

  // Opens the listening socket.  False, with a reason naming the address,
  // when the port is in use or the address cannot be bound.
  bool Bind(std::string& error);

  // The port bound; after Bind with port 0, the one the system chose.
  int port() const { return settings_.port; }

  // Where each package is served, each at an origin of its own, so that
  // apps served one after another on a port never share their storage:
  // http://KEY.localhost:PORT/ (browsers send every name below localhost to
  // 127.0.0.1), or http://ADDRESS:PORT/ for one package served on another
  // address than loopback.
  std::vector<std::string> Urls() const;

  // With one package, the other URLs it is served at: http://127.0.0.1:PORT/
  // (the --host address) as before it had an origin of its own, and, served
  // on every address (0.0.0.0 or ::), those of this machine's other
  // addresses.
  std::vector<std::string> OtherAddressUrls() const;

  // Answers requests until Stop, and writes the last log lines before it
  // returns; false when the server fails to run.
  bool Run();

  // Makes Run return; safe from any thread.
  void Stop();

 private:
  struct Impl;
  const QvapkgLibrary& library_;
  ServeSettings settings_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_PACKAGE_SERVER_H_
