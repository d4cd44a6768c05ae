// The server's event loops, one per thread, each with the connections it
// was given: no loop shares a queue or a lock with another.
#ifndef QVAPKG_TOOLS_SERVE_EVENT_LOOPS_H_
#define QVAPKG_TOOLS_SERVE_EVENT_LOOPS_H_

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace qvapkg::tool {

struct EventLoops {
  explicit EventLoops(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      contexts.push_back(std::make_unique<boost::asio::io_context>(1));
      // A loop without connections keeps running until stopped.
      guards.emplace_back(contexts.back()->get_executor());
    }
  }

  // The loop for the next connection, and its index in contexts.
  std::size_t next() {
    return next_loop.fetch_add(1, std::memory_order_relaxed) % contexts.size();
  }

  std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guards;
  std::atomic<std::size_t> next_loop{0};
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_EVENT_LOOPS_H_
