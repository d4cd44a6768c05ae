#include "serve/connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <utility>

#include "util/display_name.h"

namespace qvapkg::tool {
namespace {

std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

// An address as a Host header would write it; IPv4 reached through an IPv6
// socket is written as IPv4, so that a client is one client either way.
std::string AddressText(asio::ip::address address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

// The address of this machine a connection arrived at.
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

// Bytes of a refused request's body read and dropped before closing, so
// that the client is not reset before it reads the answer; bounded in size
// and time, never stored.
constexpr std::size_t kLingerBytes = 1 << 20;
constexpr std::chrono::seconds kLingerTime{1};

// How much of a body one write hands to the system before the write timeout
// starts again.
constexpr std::size_t kWriteSlice = 1 << 20;

// Whether the head frames its body in the one way this server reads: by a
// Content-Length, or chunked as the only transfer coding of an HTTP/1.1
// request (the parser has trimmed the value).  The parser takes "gzip" or "chunked, gzip" as no coding at all,
// so a body sent that way would be read as the next request.
bool IsSoundFraming(const http::request_parser<http::empty_body>& parser) {
  const auto& request = parser.get();
  const auto codings = request.equal_range(http::field::transfer_encoding);
  if (codings.first == codings.second) return true;
  if (request.version() < 11 || std::next(codings.first) != codings.second) return false;
  return beast::iequals(codings.first->value(), "chunked");
}

// When the process has no descriptor left, accepting again at once would
// only fail again.
constexpr std::chrono::milliseconds kAcceptRetry{50};

}  // namespace

Connection::Connection(Server& server, EventLoop& loop, tcp::socket socket, std::string client)
    : server_(server),
      loop_(loop),
      socket_(std::move(socket)),
      buffer_(server.settings.limits.max_request_head + kLiveReloadLogBodyLimit),
      client_(std::move(client)),
      deadline_timer_(socket_.get_executor()),
      poll_timer_(socket_.get_executor()) {
  ++server_.connections;
  local_address_ = LocalAddress(socket_);
  error_code ignored;
  socket_.set_option(tcp::no_delay(true), ignored);
  // Kept bodies are sent by the system as far as the socket takes them.
  socket_.native_non_blocking(true, ignored);
}

Connection::~Connection() {
  server_.client_addresses.Leave(client_);
  --server_.connections;
}

void Connection::ReadRequest() {
  head_only_ = false;
  body_follows_ = false;
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(limits().max_request_head));
  // This parser reads heads only; a body is refused or capped later, by
  // what the request is, and its announced size alone is no error yet.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  ExpireAfter(limits().request_timeout);
  http::async_read_header(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](error_code error, std::size_t) {
        self->OnHead(error);
      });
}

void Connection::OnHead(error_code error) {
  if (error == http::error::header_limit) {
    start_ = Clock::now();
    method_ = "-";
    target_ = "-";
    Answer answer = TextAnswer(431, "The request's head is larger than qvapkg serve reads.\n");
    answer.close = true;
    Send(std::move(answer));
    return;
  }
  if (error == http::error::end_of_stream ||
      error == asio::error::operation_aborted || error == asio::error::connection_reset ||
      error == asio::error::eof) {
    Close();
    return;
  }
  start_ = Clock::now();
  if (!error && !IsSoundFraming(*parser_)) error = http::error::bad_transfer_encoding;
  if (error) {
    method_ = "-";
    target_ = "-";
    Answer answer =
        TextAnswer(400, "qvapkg serve cannot read this request: " + error.message() + ".\n");
    answer.close = true;
    Send(std::move(answer));
    return;
  }
  const auto& request = parser_->get();
  method_ = std::string(request.method_string());
  target_ = std::string(request.target());
  host_ = std::string(request[http::field::host]);
  keep_alive_ = request.keep_alive();
  http10_ = request.version() < 11;
  // A body that is not read leaves the connection out of step.
  body_follows_ = !parser_->is_done();

  const http::verb method = request.method();
  if (method == http::verb::get || method == http::verb::head) {
    head_only_ = method == http::verb::head;
    Answer answer = AnswerGet();
    if (!long_poll_ && !waiting_for_library_) Send(std::move(answer));
    return;
  }
  head_only_ = false;
  if (method == http::verb::post && server_.settings.live_reload != nullptr &&
      PathOf(target_) == kLiveReloadLogPath) {
    AcceptReport();
    return;
  }
  Answer answer = TextAnswer(405, "qvapkg serve answers only GET and HEAD requests.\n");
  answer.extra_headers = "Allow: GET, HEAD\r\n";
  Send(std::move(answer));
}

std::string_view Connection::PathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

bool Connection::FromOwnPage(bool origin_required) const {
  const auto& request = parser_->get();
  const auto header = [&](auto name) -> std::optional<std::string_view> {
    const auto found = request.find(name);
    if (found == request.end()) return std::nullopt;
    return View(found->value());
  };
  return server_.host_names->IsFromOwnPage(header(http::field::origin),
                                           header("Sec-Fetch-Site"), host_, local_address_,
                                           origin_required);
}

void Connection::Send(Answer answer) {
  answer_ = std::move(answer);
  closing_ = answer_.close || !keep_alive_ || body_follows_;
  head_ = answer_.kept != nullptr ? answer_.kept->head : AnswerHead(answer_);
  if (closing_) {
    head_ += "Connection: close\r\n";
  } else if (http10_) {
    head_ += "Connection: keep-alive\r\n";
  }
  head_ += "\r\n";
  // Logged as the answer leaves: a client may have it, and the server may
  // stop, before the write's completion runs.
  LogRequest();
  ExpireAfter(limits().write_timeout);
  if (answer_.kept != nullptr && answer_.kept->file != nullptr && !head_only_) {
    unsent_head_ = head_;
    file_offset_ = answer_.kept->offset;
    file_end_ = file_offset_ + answer_.kept->size;
    SendFromFile();
    return;
  }
  sent_body_ = head_only_ ? std::string_view() : answer_.body();
  const std::size_t first = std::min(sent_body_.size(), kWriteSlice);
  const std::array<asio::const_buffer, 2> buffers = {
      asio::buffer(head_), asio::buffer(sent_body_.data(), first)};
  sent_body_.remove_prefix(first);
  asio::async_write(socket_, buffers,
                    [self = shared_from_this()](error_code error, std::size_t) {
                      self->OnSent(error);
                    });
}

void Connection::SendFromFile() {
  const std::uint64_t before = file_offset_ + unsent_head_.size();
  const KeptFile::Sent sent = answer_.kept->file->SendTo(
      static_cast<std::uintptr_t>(socket_.native_handle()), unsent_head_, file_offset_, file_end_);
  if (sent == KeptFile::Sent::kAll) {
    OnSent({});
    return;
  }
  if (sent == KeptFile::Sent::kFailed) {
    OnSent(asio::error::connection_reset);
    return;
  }
  if (file_offset_ + unsent_head_.size() != before) ExpireAfter(limits().write_timeout);
  socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](error_code error) {
    if (error) {
      self->OnSent(error);
    } else {
      self->SendFromFile();
    }
  });
}

void Connection::SendMore() {
  const std::size_t slice = std::min(sent_body_.size(), kWriteSlice);
  const asio::const_buffer buffer = asio::buffer(sent_body_.data(), slice);
  sent_body_.remove_prefix(slice);
  ExpireAfter(limits().write_timeout);
  asio::async_write(socket_, buffer,
                    [self = shared_from_this()](error_code error, std::size_t) {
                      self->OnSent(error);
                    });
}

void Connection::OnSent(error_code error) {
  if (!error && !sent_body_.empty()) {
    SendMore();
    return;
  }
  answer_ = Answer();
  if (error) {
    Close();
    return;
  }
  if (closing_) {
    Linger();
    return;
  }
  ReadRequest();
}

void Connection::LogRequest() {
  if (!server_.settings.log_every_request && answer_.status < 400) return;
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start_;
  char time[32];
  std::snprintf(time, sizeof time, "%.2f ms", elapsed.count());
  std::string line = method_;
  line += ' ';
  line += DisplayName(target_);
  line += ' ';
  line += std::to_string(answer_.status);
  line += ' ';
  line += std::to_string(answer_.body_size());
  line += " bytes ";
  line += time;
  server_.log.Add(line);
}

void Connection::Linger() {
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  linger_buffer_ = std::make_unique<std::array<char, 16384>>();
  ExpireAfter(kLingerTime);
  LingerMore();
}

void Connection::LingerMore() {
  socket_.async_read_some(asio::buffer(*linger_buffer_),
                          [self = shared_from_this()](error_code error, std::size_t size) {
                            self->lingered_ += size;
                            if (error || self->lingered_ > kLingerBytes) {
                              self->Close();
                            } else {
                              self->LingerMore();
                            }
                          });
}

void Connection::Close() {
  if (closed_) return;
  closed_ = true;
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  deadline_timer_.cancel();
  poll_timer_.cancel();
}

void Connection::ExpireAfter(Clock::duration timeout) {
  deadline_ = Clock::now() + timeout;
  if (!timer_armed_ || deadline_ < timer_expiry_) ArmTimer();
}

void Connection::ArmTimer() {
  timer_armed_ = true;
  timer_expiry_ = deadline_;
  deadline_timer_.expires_at(timer_expiry_);
  deadline_timer_.async_wait([self = shared_from_this()](error_code error) {
    // A timer set again cancels its earlier wait.
    if (error == asio::error::operation_aborted) return;
    self->timer_armed_ = false;
    if (self->closed_) return;
    if (Clock::now() >= self->deadline_) {
      self->Close();
    } else {
      self->ArmTimer();
    }
  });
}

void Server::Accept() {
  if (connections >= settings.limits.max_connections) {
    // Connections beyond the limit wait in the listening queue until one
    // closes; the request timeout closes idle ones.
    accept_retry.expires_after(kAcceptRetry);
    accept_retry.async_wait([this](error_code error) {
      if (!error) Accept();
    });
    return;
  }
  EventLoop& loop = event_loops.next();
  acceptor.async_accept(*loop.context, [this, &loop](error_code error, tcp::socket socket) {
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

void Server::Refuse(tcp::socket& socket) {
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

void Server::DropKeptBefore(std::uint64_t generation) {
  if (!kept.Advance(generation)) return;
  for (EventLoop& loop : event_loops.loops) {
    asio::post(*loop.context, [&loop, generation] {
      if (loop.kept_generation >= generation) return;
      loop.kept.clear();
      loop.kept_generation = generation;
    });
  }
}

}  // namespace qvapkg::tool
