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
  // A loop with one connection sleeps and wakes for each of its requests;
  // one with several serves those that came meanwhile in one wake.  So the
  // loops in use grow with the square root of the connections open: a few
  // connections each while they are few, more each as they grow, and every
  // loop in use once there are (loops - 1)² of them.  The CPUs left over go
  // to whatever else runs, often the clients themselves.  Large bodies go
  // out from the system, so many connections never hold a loop up.
  static std::size_t LoopsInUse(std::size_t open, std::size_t loops) {
    std::size_t root = 0;
    while (root + 1 < loops && (root + 1) * (root + 1) <= open) ++root;
    return root + 1;
  }

  explicit EventLoops(unsigned count)
      : connections(std::make_unique<std::atomic<std::size_t>[]>(count)) {
    for (unsigned i = 0; i < count; ++i) {
      contexts.push_back(std::make_unique<boost::asio::io_context>(1));
      // A loop without connections keeps running until stopped.
      guards.emplace_back(contexts.back()->get_executor());
    }
  }

  // The loop for a new connection, and its index in contexts: of the loops
  // in use for the connections open now, the one with the fewest.  Called
  // by one thread at a time; Joined and Left by any.
  std::size_t Next() const {
    std::size_t open = 0;
    for (std::size_t i = 0; i < contexts.size(); ++i) {
      open += connections[i].load(std::memory_order_relaxed);
    }
    const std::size_t used = LoopsInUse(open, contexts.size());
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
