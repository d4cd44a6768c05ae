/*
 * Ties the server together: Bind opens the listening socket and fills in the host names and URLs
 * that the routes refer to, Run drives the event loops until Stop, and Route hands each request to
 * the library routes or the live-reload routes. Bind has to succeed before Run, since the routes
 * read the host names it sets. One loop runs on the thread that calls Run, the others on threads
 * that Run starts and joins.
 */
#include "serve/package_server.h"

#include <boost/asio/ip/v6_only.hpp>

#include <iostream>
#include <thread>
#include <utility>

#include "platform/machine_addresses.h"
#include "serve/connection.h"
#include "serve/library_routes.h"
#include "serve/live_reload_routes.h"
#include "serve/transport.h"

namespace qvapkg::tool {
namespace {

std::string UrlHost(const std::string& host) {
  if (IsEveryAddress(host)) return "127.0.0.1";
  if (host.find(':') != std::string::npos) return "[" + host + "]";
  return host;
}

// Whether the server listens on 127.0.0.1, where browsers send every
// KEY.localhost.
bool ListensOnLoopback(const std::string& host) {
  return IsEveryAddress(host) || host == "localhost" || host.starts_with("127.");
}

}  // namespace

// The transport, and the routes it hands each request to.
struct PackageServer::Impl {
  Impl(const QvapkgLibrary& library, const ServeSettings& settings, std::ostream& log)
      : transport(settings.limits, kLiveReloadLogBodyLimit, settings.log_every_request, log) {
    // The live routes exist only in watch mode and come first, because the library routes take a
    // pointer to them, null otherwise.
    if (settings.live_reload != nullptr) {
      live_routes.emplace(*settings.live_reload, settings.limits, host_names);
    }
    library_routes.emplace(library, settings.limits, settings.kept_folder, settings.live_reload,
                           live_routes ? &*live_routes : nullptr, host_names, urls,
                           transport.event_loops);
    // Capturing this is sound because the Impl stays where make_unique put it.
    transport.route = [this](const Request& request, const std::shared_ptr<Responder>& responder) {
      return Route(request, responder);
    };
  }

  // A nullopt from either kind of route passes through unchanged: the answer then comes later
  // through the responder.
  std::optional<Answer> Route(const Request& request,
                              const std::shared_ptr<Responder>& responder) {
    if (request.method == "GET" || request.method == "HEAD") {
      return library_routes->AnswerGet(request, responder);
    }
    // Without watch mode a POST to the log path gets the 405 below like other methods.
    if (request.method == "POST" && live_routes && PathOf(request.target) == kLiveReloadLogPath) {
      return live_routes->AcceptReport(request, responder);
    }
    Answer answer = TextAnswer(405, "qvapkg serve answers only GET and HEAD requests.\n");
    answer.extra_headers = "Allow: GET, HEAD\r\n";
    return answer;
  }

  // Empty until Bind; the routes are built earlier and hold a reference to this optional, so they
  // see the value once it is set.
  std::optional<HostNames> host_names;  // once bound
  std::vector<std::string> urls;        // Urls(), for the listing of bare names
  Transport transport;
  // Declared after the transport, whose loops their threads post answers
  // to: destroyed first.
  std::optional<LiveReloadRoutes> live_routes;
  // Last, so destroyed before the live routes it points to.
  std::optional<LibraryRoutes> library_routes;
};

// Impl is given the members, not the parameters: its routes keep references to settings_.limits,
// and settings_ is declared before impl_, so it outlives them.
PackageServer::PackageServer(const QvapkgLibrary& library,
                             ServeSettings settings, std::ostream& log)
    : library_(library),
      settings_(std::move(settings)),
      impl_(std::make_unique<Impl>(library_, settings_, log)) {}

// Defined here, where Impl is complete, as unique_ptr needs in order to delete it.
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
    // make_address reads only numeric addresses and looks no name up, so localhost is translated
    // by hand; another name ends in the error below.
    if (host == "localhost") host = "127.0.0.1";
    address = asio::ip::make_address(host, failure);
  }
  // Fills in error and returns false, so that a failed step can return its result directly.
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
  tcp::acceptor& acceptor = impl_->transport.acceptor;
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
  // With port 0 the real port is known only now; the host names and URLs below are built from it,
  // so this comes first.
  settings_.port = acceptor.local_endpoint().port();
  impl_->host_names.emplace(settings_.keys, settings_.host, settings_.port);
  impl_->urls = Urls();
  return true;
}

std::vector<std::string> PackageServer::Urls() const {
  const std::string port = std::to_string(settings_.port);
  if (settings_.keys.size() == 1 && !ListensOnLoopback(settings_.host)) {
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
  // A URL made of an address holds no key, so it could not tell several packages apart.
  if (settings_.keys.size() != 1) return urls;
  const std::string port = std::to_string(settings_.port);
  if (ListensOnLoopback(settings_.host)) {
    urls.push_back("http://" + UrlHost(settings_.host) + ":" + port + "/");
  }
  if (!IsEveryAddress(settings_.host)) return urls;
  const bool v4_only = settings_.host.find(':') == std::string::npos;
  for (const std::string& address : MachineAddresses()) {
    const bool v6 = address.find(':') != std::string::npos;
    if (v6 && v4_only) continue;
    // Already added above, since UrlHost turns "every address" into 127.0.0.1.
    if (address == "127.0.0.1") continue;
    urls.push_back("http://" + (v6 ? "[" + address + "]" : address) + ":" + port + "/");
  }
  return urls;
}

bool PackageServer::Run() {
  Transport& transport = impl_->transport;
  if (!transport.acceptor.is_open()) return false;
  auto& loops = transport.event_loops.contexts;
  asio::post(transport.accept_loop, [&transport] { transport.Accept(); });
  std::vector<std::thread> pool;
  // A handler that throws ends its own connection, never the server: the
  // connection's state goes with the handler, and the loop runs on.
  const auto run = [this](asio::io_context& context) {
    // After an exception from a handler, run may be called again on the same context without a
    // restart. A normal return means the loop was stopped or has no work left, and ends this
    // thread's part.
    for (;;) {
      try {
        context.run();
        return;
      } catch (const std::exception& failure) {
        std::cerr << "qvapkg serve: a connection failed: " << failure.what() << "\n";
      }
    }
  };
  // Starts at 1 because the calling thread runs the first loop: four loops need three threads.
  // They use run by reference, which holds because they are joined before this method returns.
  for (std::size_t i = 1; i < loops.size(); ++i) {
    pool.emplace_back([&run, &context = *loops[i]] { run(context); });
  }
  run(*loops.front());
  for (std::thread& thread : pool) thread.join();
  // Comes after the joins, when no handler on these loops can add another line.
  transport.log.Finish();
  return true;
}

void PackageServer::Stop() {
  // Long polls hold no thread, but a tab would wait for its timer.
  if (settings_.live_reload != nullptr) settings_.live_reload->Close();
  // Each loop returns from run after the handler it is in, without waiting for open connections,
  // and that lets Run reach its joins.
  for (auto& loop : impl_->transport.event_loops.contexts) loop->stop();
}

}  // namespace qvapkg::tool
