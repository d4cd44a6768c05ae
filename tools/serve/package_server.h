// An HTTP server that answers GET and HEAD requests for installed packages
// through the library's OpenUrl, as a host browser would.
//
// Connections are served by a few threads that never wait on a client: a
// connection that is idle, sends its request slowly or waits for the next
// build holds a socket and a timer, not a thread, so none of them keeps an
// ordinary request waiting.
#ifndef QVAPKG_TOOLS_SERVE_PACKAGE_SERVER_H_
#define QVAPKG_TOOLS_SERVE_PACKAGE_SERVER_H_

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "library_client/library_loader.h"
#include "serve/live_reload.h"
#include "serve/serve_limits.h"

namespace qvapkg::tool {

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
  // Where the answers kept in files are written, in files of serve's own
  // that go when it ends (on Linux without a name at all); the system's
  // temporary folder when empty.
  std::filesystem::path kept_folder{};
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
