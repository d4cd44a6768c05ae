// One client connection of the server: reads each request's head, hands it
// to the route, and sends the answer, under the connection's one deadline.
#ifndef QVAPKG_TOOLS_SERVE_CONNECTION_H_
#define QVAPKG_TOOLS_SERVE_CONNECTION_H_

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serve/http_answer.h"
#include "serve/route.h"
#include "serve/transport.h"

namespace qvapkg::tool {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

class Connection : public Responder, public std::enable_shared_from_this<Connection> {
 public:
  // client: the remote address, admitted by transport.client_addresses;
  // loop: the index of the event loop the socket belongs to.
  Connection(Transport& transport, std::size_t loop, tcp::socket socket, std::string client);
  ~Connection() override;
  void Start() { ReadRequest(); }

  // Responder
  void Send(Answer answer) override;
  asio::any_io_executor executor() override { return socket_.get_executor(); }
  void ReadBody(std::size_t limit, std::function<void(Body, std::string)> done) override;

 private:
  const ServeLimits& limits() const { return transport_.limits; }

  void ReadRequest();

  void OnHead(error_code error);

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

  Transport& transport_;
  std::size_t loop_;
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
  Request request_;
  bool keep_alive_ = true;
  bool http10_ = false;
  bool body_follows_ = false;

  Answer answer_;
  std::string head_;
  std::string_view sent_body_;
  std::string_view unsent_head_;
  std::uint64_t file_offset_ = 0;
  std::uint64_t file_end_ = 0;
  bool closing_ = false;

  std::string log_line_;  // kept for its capacity

  std::unique_ptr<std::array<char, 16384>> linger_buffer_;
  std::size_t lingered_ = 0;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_CONNECTION_H_
