// The server's event loops, one per thread, each with the connections it
// was given: no loop shares a queue or a lock with another.
#ifndef QVAPKG_TOOLS_SERVE_EVENT_LOOPS_H_
#define QVAPKG_TOOLS_SERVE_EVENT_LOOPS_H_

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace qvapkg::tool {

struct EventLoops {
  // A loop takes this many connections before the next loop takes any: a
  // loop with one connection sleeps and wakes for each of its requests,
  // and a loop with a few serves them in one wake, leaving the other CPUs
  // to whatever else runs (often the clients themselves).  Large bodies go
  // out from the system, so a few connections never hold a loop up.
  static constexpr std::size_t kConnectionsPerLoop = 4;

  explicit EventLoops(unsigned count)
      : connections(std::make_unique<std::atomic<std::size_t>[]>(count)) {
    for (unsigned i = 0; i < count; ++i) {
      contexts.push_back(std::make_unique<boost::asio::io_context>(1));
      // A loop without connections keeps running until stopped.
      guards.emplace_back(contexts.back()->get_executor());
    }
  }

  // The loop for a new connection, and its index in contexts: the one with
  // the fewest connections of the loops the connections now open fill at
  // kConnectionsPerLoop each (one more, for this one).  Called by one
  // thread at a time; Joined and Left by any.
  std::size_t Next() const {
    std::size_t open = 0;
    for (std::size_t i = 0; i < contexts.size(); ++i) {
      open += connections[i].load(std::memory_order_relaxed);
    }
    const std::size_t used = std::min(contexts.size(), open / kConnectionsPerLoop + 1);
    std::size_t next = 0;
    for (std::size_t i = 1; i < used; ++i) {
      if (connections[i].load(std::memory_order_relaxed) <
          connections[next].load(std::memory_order_relaxed)) {
        next = i;
      }
    }
    return next;
  }
  void Joined(std::size_t loop) { connections[loop].fetch_add(1, std::memory_order_relaxed); }
  void Left(std::size_t loop) { connections[loop].fetch_sub(1, std::memory_order_relaxed); }

  // Of each loop; declared first, as the connections that a loop destroys
  // with it count themselves out.
  std::unique_ptr<std::atomic<std::size_t>[]> connections;
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guards;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_EVENT_LOOPS_H_
