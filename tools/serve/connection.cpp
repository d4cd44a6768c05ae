#include "serve/connection.h"

#include <boost/asio/post.hpp>
#if defined(_WIN32)
#include <boost/asio/windows/overlapped_ptr.hpp>
#endif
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

}  // namespace

Connection::Connection(Transport& transport, std::size_t loop, tcp::socket socket,
                       std::string client)
    : transport_(transport),
      loop_(loop),
      socket_(std::move(socket)),
      buffer_(transport.limits.max_request_head + transport.max_body),
      client_(std::move(client)),
      deadline_timer_(socket_.get_executor()) {
  ++transport_.connections;
  transport_.event_loops.Joined(loop_);
  local_address_ = LocalAddress(socket_);
  error_code ignored;
  socket_.set_option(tcp::no_delay(true), ignored);
#if !defined(_WIN32)
  // Kept bodies are sent by the system as far as the socket takes them.
  socket_.native_non_blocking(true, ignored);
#endif
}

Connection::~Connection() {
  transport_.client_addresses.Leave(client_);
  transport_.event_loops.Left(loop_);
  --transport_.connections;
}

void Connection::ReadRequest() {
  request_ = Request();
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
    request_.method = "-";
    request_.target = "-";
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
    request_.method = "-";
    request_.target = "-";
    Answer answer =
        TextAnswer(400, "qvapkg serve cannot read this request: " + error.message() + ".\n");
    answer.close = true;
    Send(std::move(answer));
    return;
  }
  const auto& request = parser_->get();
  const auto header = [&](auto name) -> std::optional<std::string> {
    const auto found = request.find(name);
    if (found == request.end()) return std::nullopt;
    return std::string(found->value());
  };
  request_.method = std::string(request.method_string());
  request_.target = std::string(request.target());
  request_.host = std::string(request[http::field::host]);
  request_.origin = header(http::field::origin);
  request_.fetch_site = header("Sec-Fetch-Site");
  request_.local_address = local_address_;
  request_.loop = loop_;
  request_.head_only = request.method() == http::verb::head;
  keep_alive_ = request.keep_alive();
  http10_ = request.version() < 11;
  // A body that is not read leaves the connection out of step.
  body_follows_ = !parser_->is_done();

  // An answer that takes a while (a package's first load, a long poll) has
  // no deadline until it is sent.
  deadline_ = Clock::time_point::max();
  std::optional<Answer> answer = transport_.route(request_, shared_from_this());
  if (answer) Send(std::move(*answer));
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
  if (answer_.kept != nullptr && answer_.kept->file != nullptr && !request_.head_only) {
    unsent_head_ = head_;
    file_offset_ = answer_.kept->offset;
    file_end_ = file_offset_ + answer_.kept->size;
    SendFromFile();
    return;
  }
  sent_body_ = request_.head_only ? std::string_view() : answer_.body();
  const std::size_t first = std::min(sent_body_.size(), kWriteSlice);
  const std::array<asio::const_buffer, 2> buffers = {
      asio::buffer(head_), asio::buffer(sent_body_.data(), first)};
  sent_body_.remove_prefix(first);
  asio::async_write(socket_, buffers,
                    [self = shared_from_this()](error_code error, std::size_t) {
                      self->OnSent(error);
                    });
}

void Connection::ReadBody(std::size_t limit, std::function<void(Body, std::string)> done) {
  limit = std::min(limit, transport_.max_body);
  const auto length = parser_->content_length();
  if (length && *length > limit) {
    done(Body::kTooLarge, {});
    return;
  }
  body_parser_.emplace(std::move(*parser_));
  body_parser_->body_limit(limit);
  ExpireAfter(limits().body_timeout);
  http::async_read(socket_, buffer_, *body_parser_,
                   [self = shared_from_this(), done = std::move(done)](error_code error,
                                                                        std::size_t) {
                     if (error == http::error::body_limit) {
                       done(Body::kTooLarge, {});
                       return;
                     }
                     if (error) {
                       self->Close();
                       return;
                     }
                     self->body_follows_ = false;
                     std::string body = std::move(self->body_parser_->get().body());
                     self->body_parser_.reset();
                     done(Body::kRead, std::move(body));
                   });
}

#if defined(_WIN32)
void Connection::SendFromFile() {
  // The system sends a slice at a time, each under the write timeout.
  const auto count = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(file_end_ - file_offset_, kWriteSlice));
  ExpireAfter(limits().write_timeout);
  asio::windows::overlapped_ptr overlapped(
      socket_.get_executor(), [self = shared_from_this(), count](error_code error, std::size_t) {
        if (error) {
          self->OnSent(error);
          return;
        }
        self->unsent_head_ = {};
        self->file_offset_ += count;
        if (self->file_offset_ < self->file_end_) {
          self->SendFromFile();
        } else {
          self->OnSent({});
        }
      });
  const unsigned long failure =
      answer_.kept->file->StartSend(static_cast<std::uintptr_t>(socket_.native_handle()),
                                    unsent_head_, file_offset_, count, overlapped.get());
  if (failure != 0) {
    overlapped.complete(error_code(static_cast<int>(failure), asio::error::get_system_category()),
                        0);
  } else {
    overlapped.release();
  }
}
#else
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
#endif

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
  if (!transport_.log_every_request && answer_.status < 400) return;
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start_;
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %u %llu bytes %.2f ms", answer_.status,
                static_cast<unsigned long long>(answer_.body_size()), elapsed.count());
  log_line_ = request_.method;
  log_line_ += ' ';
  log_line_ += DisplayName(request_.target);
  log_line_ += numbers;
  transport_.log.Add(loop_, log_line_);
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

}  // namespace qvapkg::tool
