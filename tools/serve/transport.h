// What every connection of the server shares: the listening socket, the
// event loops, the bounds on connections and the log.  The transport reads
// requests and sends answers; which answer a request gets is route's.
#ifndef QVAPKG_TOOLS_SERVE_TRANSPORT_H_
#define QVAPKG_TOOLS_SERVE_TRANSPORT_H_

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <ostream>
#include <string>

#include "platform/usable_cpus.h"
#include "serve/client_addresses.h"
#include "serve/event_loops.h"
#include "serve/request_log.h"
#include "serve/route.h"
#include "serve/serve_limits.h"

namespace qvapkg::tool {

inline unsigned ThreadCount(const ServeLimits& limits) {
  if (limits.threads != 0) return limits.threads;
  return std::clamp(UsableCpuCount(), 2u, 16u);
}

// The addresses of a connection's two ends, as a Host header would write
// them (IPv4 reached through an IPv6 socket as IPv4, so that a client is one
// client either way); empty when the socket no longer has one.
std::string LocalAddress(const boost::asio::ip::tcp::socket& socket);
std::string RemoteAddress(const boost::asio::ip::tcp::socket& socket);

struct Transport {
  // max_body: the largest body a route reads (Responder::ReadBody).  Every
  // answered request is logged, or with log_every_request false only those
  // that failed.
  Transport(const ServeLimits& limits_in, std::size_t max_body_in, bool log_every_request_in,
            std::ostream& log_out)
      : limits(limits_in),
        max_body(max_body_in),
        log_every_request(log_every_request_in),
        log(log_out, ThreadCount(limits_in)),
        client_addresses(limits_in.max_connections_per_address),
        event_loops(ThreadCount(limits_in)) {}

  const ServeLimits& limits;
  const std::size_t max_body;
  const bool log_every_request;
  Route route;  // set before the first Accept
  RequestLog log;  // a writer for each event loop
  std::atomic<std::size_t> connections{0};
  ClientAddresses client_addresses;
  // Declared after everything a connection uses: destroying the loops
  // destroys the connections still waiting in them.
  EventLoops event_loops;
  boost::asio::io_context& accept_loop = *event_loops.contexts.front();
  boost::asio::ip::tcp::acceptor acceptor{accept_loop};
  boost::asio::steady_timer accept_retry{accept_loop};

  void Accept();
  // Refuses a connection beyond its address's share, saying so if it can.
  static void Refuse(boost::asio::ip::tcp::socket& socket);
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_TRANSPORT_H_
