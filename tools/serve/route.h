// What the transport gives a route: the request as read from its head, and
// the way back to its client for an answer that takes longer.  The
// transport reads, frames and sends; what a request means is the routes'.
#ifndef QVAPKG_TOOLS_SERVE_ROUTE_H_
#define QVAPKG_TOOLS_SERVE_ROUTE_H_

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serve/http_answer.h"

namespace qvapkg::tool {

struct Request {
  std::string method;  // as sent: "GET", "HEAD", "POST"...
  std::string target;  // the path and query, not decoded
  std::string host;    // the Host header; empty when there is none
  std::optional<std::string> origin;      // the Origin header
  std::optional<std::string> fetch_site;  // the Sec-Fetch-Site header
  // The address of this machine the connection arrived at.
  std::string local_address;
  // The event loop the connection runs on, 0 to the loop count less one:
  // state a route keeps per loop is touched by that loop's thread alone.
  std::size_t loop = 0;
  bool head_only = false;  // HEAD: the answer goes out without its body
};

// The target's path, without the query.
inline std::string_view PathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

// The client's connection, for a route that answers later.  Its calls are
// made on executor(), never from another thread.
class Responder {
 public:
  virtual ~Responder() = default;

  // Sends the answer to the request the route was given; once.
  virtual void Send(Answer answer) = 0;

  // The connection's event loop: a route posts back to it, and sets its
  // timers on it.
  virtual boost::asio::any_io_executor executor() = 0;

  enum class Body { kRead, kTooLarge };
  // Reads the request's body, of at most limit bytes (no more than the
  // transport's own bound), within the body timeout, and calls done with it
  // on executor(); with kTooLarge, at once when the head announces more, and
  // then the route sends an answer that closes the connection.  A client that
  // fails or stops sending has its connection closed, and done never runs.
  virtual void ReadBody(std::size_t limit,
                        std::function<void(Body outcome, std::string body)> done) = 0;
};

// Answers a request: with the answer, or with nullopt when it is sent
// through responder (now or later, once).  While it is pending, no timeout
// runs on the connection.
using Route = std::function<std::optional<Answer>(const Request& request,
                                                  const std::shared_ptr<Responder>& responder)>;

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_ROUTE_H_
