// An HTTP server on loopback that answers GET requests for installed
// packages through the library's OpenUrl, as a host browser would.
#ifndef QVAPKG_TOOLS_PACKAGE_SERVER_H_
#define QVAPKG_TOOLS_PACKAGE_SERVER_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "library_loader.h"
#include "live_reload.h"

namespace qvapkg::tool {

struct ServeSettings {
  std::vector<std::string> keys;   // installed packages, one or more
  std::string host = "127.0.0.1";  // address to listen on
  int port = 8080;                 // 0 picks a free port
  // Watch mode (one key, the stable name of the app): requests go to the
  // key of the latest good build, the server answers the live-reload paths,
  // and the app shell page carries the watching script.
  LiveReload* live_reload = nullptr;
};

class PackageServer {
 public:
  // The library must outlive the server.  Request lines go to log.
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

  // Where each package is served: http://127.0.0.1:PORT/ for one package,
  // http://KEY.localhost:PORT/ for each of several.
  std::vector<std::string> Urls() const;

  // Answers requests until Stop; false when the server fails to run.
  bool Run();

  // Makes Run return; safe from any thread.
  void Stop();

 private:
  struct Impl;
  const QvapkgLibrary& library_;
  ServeSettings settings_;
  std::ostream& log_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_SERVER_H_
