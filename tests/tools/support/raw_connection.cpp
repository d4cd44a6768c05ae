/*
 * Speaks HTTP over a bare TCP socket, so a test controls the exact bytes sent and sees the exact
 * bytes returned. Receive does the waiting and reading; Fill uses it to append to buffer_, from
 * which Read and ReadBytes cut what they return. Bytes beyond one response stay in buffer_ for the
 * next call, so responses must be read in the order they arrive.
 */
#include "tools/support/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace qvapkg::testing {
namespace {

// The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string Lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// The search starts after the first CRLF and so skips the status line. It relies on head ending in
// CRLF, as Read leaves it. The first match wins, and a missing header gives the same result as an
// empty one.
std::string RawResponse::Header(std::string_view name) const {
  const std::string wanted = Lowercase(name) + ":";
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    const std::size_t start = at + 2;
    const std::size_t end = head.find("\r\n", start);
    const std::string line = head.substr(start, end - start);
    if (Lowercase(line.substr(0, wanted.size())) == wanted) {
      std::string value = line.substr(wanted.size());
      while (!value.empty() && value.front() == ' ') value.erase(value.begin());
      return value;
    }
    at = end;
  }
  return "";
}

// A constructor that throws gets no destructor call, so each failure after socket() closes fd_
// itself.
RawConnection::RawConnection(const std::string& address, int port, const std::string& from) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("cannot open a socket");
  if (!from.empty()) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
      close(fd_);
      throw std::runtime_error("cannot connect from " + from);
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
      connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd_);
    throw std::runtime_error("cannot connect to " + address + ":" + std::to_string(port));
  }
  // Turns off Nagle's algorithm, so small sends are not held back to be merged.
  int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

RawConnection::RawConnection(RawConnection&& other) noexcept
    : fd_(other.fd_), buffer_(std::move(other.buffer_)) {
  // Without this both objects would close the same descriptor.
  other.fd_ = -1;
}

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the test program.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// An interrupted call recomputes the time left, so signals cannot extend the deadline. Less than
// one millisecond left counts as timed out, and a receive error such as a reset counts as closed.
RawConnection::Received RawConnection::Receive(std::chrono::steady_clock::time_point deadline,
                                               std::string& into) {
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Received::kTimedOut;
    pollfd wait{fd_, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Received::kTimedOut;
    char chunk[16384];
    const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Received::kClosed;
    into.append(chunk, static_cast<std::size_t>(got));
    return Received::kBytes;
  }
}

bool RawConnection::Fill(std::chrono::steady_clock::time_point deadline) {
  return Receive(deadline, buffer_) == Received::kBytes;
}

// One deadline covers head and body together. On failure the bytes received so far stay in
// buffer_.
std::optional<RawResponse> RawConnection::Read(std::chrono::milliseconds timeout,
                                               bool head_only) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t head_end;
  while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill(deadline)) return std::nullopt;
  }
  RawResponse response;
  response.head = buffer_.substr(0, head_end + 2);
  // In "HTTP/1.1 200" the status starts at offset 9.
  if (response.head.size() > 12) response.status = std::atoi(response.head.c_str() + 9);
  const std::string length = response.Header("Content-Length");
  // head_only is for answers that declare a length but send no body; without a Content-Length the
  // body is taken as empty.
  const std::size_t body_size = head_only || length.empty() ? 0 : std::stoul(length);
  const std::size_t total = head_end + 4 + body_size;
  while (buffer_.size() < total) {
    if (!Fill(deadline)) return std::nullopt;
  }
  response.body = buffer_.substr(head_end + 4, body_size);
  buffer_.erase(0, total);
  return response;
}

// Returns fewer than count bytes if the peer closes or time runs out.
std::string RawConnection::ReadBytes(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (buffer_.size() < count && Fill(deadline)) {
  }
  std::string bytes = buffer_.substr(0, count);
  buffer_.erase(0, bytes.size());
  return bytes;
}

// Discards whatever arrives while waiting and leaves buffer_ as it was.
bool RawConnection::WaitForClose(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string dropped;
  while (true) {
    switch (Receive(deadline, dropped)) {
      case Received::kBytes:
        dropped.clear();
        break;
      case Received::kClosed:
        return true;
      case Received::kTimedOut:
        return false;
    }
  }
}

// Raises the soft limit no further than the hard one. With wanted 5000 and a hard limit of 4096 it
// sets 4096 and returns false.
bool RaiseOpenFileLimit(unsigned long wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  limit.rlim_cur =
      limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  return limit.rlim_cur >= wanted;
}

}  // namespace qvapkg::testing
