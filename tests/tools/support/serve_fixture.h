// A serve session in the test's own process, with the shared library
// loaded as a host loads it, and packages installed as serve installs them.
#ifndef QVAPKG_TESTS_TOOLS_SERVE_FIXTURE_H_
#define QVAPKG_TESTS_TOOLS_SERVE_FIXTURE_H_

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "library_client/library_loader.h"
#include "package_io/package_install.h"
#include "serve/package_server.h"
#include "support/package_builder.h"
#include "support/package_directory.h"
#include "tools/support/library_answer.h"
#include "tools/support/raw_connection.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {

// One server on a free port, running until destroyed.
class RunningServer {
 public:
  RunningServer(const tool::QvapkgLibrary& library, tool::ServeSettings settings)
      : server_(library, WithFreePort(std::move(settings)), log_) {
    std::string error;
    if (!server_.Bind(error)) throw std::runtime_error(error);
    runner_ = std::thread([this] { server_.Run(); });
  }
  RunningServer(const tool::QvapkgLibrary& library, const std::vector<std::string>& keys)
      : RunningServer(library, tool::ServeSettings{keys, "127.0.0.1", 0}) {}
  ~RunningServer() { Stop(); }

  // Stops the server and waits until its threads are done, log included.
  void Stop() {
    if (!runner_.joinable()) return;
    server_.Stop();
    runner_.join();
  }

  int port() const { return server_.port(); }
  std::vector<std::string> Urls() const { return server_.Urls(); }
  // The Host header a browser sends for an address of the server.
  std::string Host(const std::string& address = "127.0.0.1") const {
    return address + ":" + std::to_string(port());
  }
  // Complete only once the server has stopped.
  std::string log() const { return log_.str(); }

  httplib::Result Get(const std::string& path, const std::string& host = "") {
    httplib::Client client("127.0.0.1", port());
    httplib::Headers headers;
    if (!host.empty()) headers.emplace("Host", host);
    return client.Get(path.c_str(), headers);
  }

  RawConnection Connect(const std::string& address = "127.0.0.1") const {
    return RawConnection(address, port());
  }
  // A connection to 127.0.0.1 from another loopback address, a client of
  // its own.
  RawConnection ConnectFrom(const std::string& source) const {
    return RawConnection("127.0.0.1", port(), source);
  }

 private:
  static tool::ServeSettings WithFreePort(tool::ServeSettings settings) {
    settings.port = 0;
    return settings;
  }

  std::ostringstream log_;
  tool::PackageServer server_;
  std::thread runner_;
};

class ServeTest : public ::testing::Test {
 protected:
  // The test program's one loaded library (LoadedLibrary).  When it cannot
  // be loaded it throws; the suite then fails with its message and none of
  // its tests runs.
  static void SetUpTestSuite() { library_ = &LoadedLibrary(); }

  // Installs a package of the entries under a fresh key, as serve does.
  static std::string Install(const std::vector<PackageEntry>& entries) {
    const std::string key = UniqueKey("serve");
    InstallPackage(key, BuildPackage(entries));
    return key;
  }

  static inline tool::QvapkgLibrary* library_ = nullptr;
};

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_TOOLS_SERVE_FIXTURE_H_
