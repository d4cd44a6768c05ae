// A client connection that sends exactly the bytes it is given, for tests of
// how the server treats what an ordinary client never sends: partial heads,
// bodies it refuses, many connections at once.
#ifndef QVAPKG_TESTS_TOOLS_RAW_CONNECTION_H_
#define QVAPKG_TESTS_TOOLS_RAW_CONNECTION_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qvapkg::testing {

struct RawResponse {
  int status = 0;
  std::string head;  // the status line and the header lines
  std::string body;
  // The value of the first header of that name (case ignored), or "".
  std::string Header(std::string_view name) const;
};

class RawConnection {
 public:
  // Connects to address:port (an IPv4 address), from the loopback address
  // from when one is given; throws when it cannot.
  RawConnection(const std::string& address, int port, const std::string& from = "");
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept;
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False when the bytes could not all be sent (the server closed).
  bool Send(std::string_view bytes);

  // One response: its head, then as many body bytes as Content-Length says
  // (none for a HEAD request, when head_only).  Nothing when the timeout
  // passes or the connection ends first.
  std::optional<RawResponse> Read(std::chrono::milliseconds timeout,
                                  bool head_only = false);

  // Up to count bytes, as they come: fewer when the connection ends or the
  // timeout passes first.
  std::string ReadBytes(std::size_t count, std::chrono::milliseconds timeout);

  // Whether the server ends the connection within the timeout; whatever it
  // sends before is dropped.
  bool WaitForClose(std::chrono::milliseconds timeout);

 private:
  enum class Received { kBytes, kClosed, kTimedOut };
  // Appends what arrives to into, waiting at most until the deadline.
  Received Receive(std::chrono::steady_clock::time_point deadline, std::string& into);
  // Reads what is there into buffer_; false at the end of the connection or
  // the deadline.
  bool Fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string buffer_;
};

// Raises this process's limit of open files to at least wanted (or as far
// as the system allows); whether the limit is now at least wanted.
bool RaiseOpenFileLimit(unsigned long wanted);

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_TOOLS_RAW_CONNECTION_H_
