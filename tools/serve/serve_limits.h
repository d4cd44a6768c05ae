// How long a client of the server may take, and how much it may hold.
#ifndef QVAPKG_TOOLS_SERVE_SERVE_LIMITS_H_
#define QVAPKG_TOOLS_SERVE_SERVE_LIMITS_H_

#include <chrono>
#include <cstddef>

namespace qvapkg::tool {

struct ServeLimits {
  // From the moment a connection waits for a request (a new connection, or
  // one kept alive after an answer) until its head has arrived whole.
  std::chrono::milliseconds request_timeout{10'000};
  // Reading the one body the server accepts, a frame's report.
  std::chrono::milliseconds body_timeout{10'000};
  // A client that takes none of an answer for this long is dropped.
  std::chrono::milliseconds write_timeout{30'000};
  // A tab waits this long for the next build; well before browsers give up.
  std::chrono::milliseconds long_poll_timeout{25'000};
  std::size_t max_request_head = 16 * 1024;
  std::size_t max_long_polls = 256;
  std::size_t max_connections = 10'000;
  // Connections one client address may hold open at once; more are
  // refused, so that one client cannot keep the others waiting.
  std::size_t max_connections_per_address = 1'000;
  // Answers kept to be sent again, bodies and bookkeeping together.
  std::size_t max_kept_bytes = std::size_t{1} << 30;
  // Answers not kept (beyond max_kept_bytes, or not found) held at once
  // until their clients have them; beyond it a request is answered 503.
  std::size_t max_unkept_bytes = std::size_t{256} << 20;
  // Threads that serve the connections; 0 for one per CPU this process may
  // use, 2 to 16.
  unsigned threads = 0;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_SERVE_LIMITS_H_
