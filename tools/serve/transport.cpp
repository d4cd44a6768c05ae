#include "serve/transport.h"

#include <string>
#include <string_view>
#include <utility>

#include "serve/connection.h"

namespace qvapkg::tool {
namespace {

// An address as a Host header would write it; IPv4 reached through an IPv6
// socket is written as IPv4, so that a client is one client either way.
std::string AddressText(boost::asio::ip::address address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

// When the process has no descriptor left, accepting again at once would
// only fail again.
constexpr std::chrono::milliseconds kAcceptRetry{50};

}  // namespace

std::string LocalAddress(const tcp::socket& socket) {
  error_code error;
  const tcp::endpoint local = socket.local_endpoint(error);
  return error ? "" : AddressText(local.address());
}

std::string RemoteAddress(const tcp::socket& socket) {
  error_code error;
  const tcp::endpoint remote = socket.remote_endpoint(error);
  return error ? "" : AddressText(remote.address());
}

void Transport::Accept() {
  if (connections >= limits.max_connections) {
    // Connections beyond the limit wait in the listening queue until one
    // closes; the request timeout closes idle ones.
    accept_retry.expires_after(kAcceptRetry);
    accept_retry.async_wait([this](error_code error) {
      if (!error) Accept();
    });
    return;
  }
  const std::size_t loop = event_loops.Next();
  acceptor.async_accept(*event_loops.contexts[loop], [this, loop](error_code error,
                                                                  tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (error) {
      accept_retry.expires_after(kAcceptRetry);
      accept_retry.async_wait([this](error_code wait_error) {
        if (!wait_error) Accept();
      });
      return;
    }
    std::string client = RemoteAddress(socket);
    if (client_addresses.Admit(client)) {
      std::make_shared<Connection>(*this, loop, std::move(socket), std::move(client))->Start();
    } else {
      Refuse(socket);
    }
    Accept();
  });
}

void Transport::Refuse(tcp::socket& socket) {
  static constexpr std::string_view kRefusal =
      "HTTP/1.1 503 Service Unavailable\r\n"
      "Content-Type: text/plain\r\n"
      "Content-Length: 62\r\n"
      "Retry-After: 1\r\n"
      "Connection: close\r\n\r\n"
      "This address holds as many connections as qvapkg serve keeps.\n";
  error_code ignored;
  // A new socket takes a short answer whole at once, or not at all.
  socket.native_non_blocking(true, ignored);
  socket.write_some(asio::buffer(kRefusal.data(), kRefusal.size()), ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace qvapkg::tool
