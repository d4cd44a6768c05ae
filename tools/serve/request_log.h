// The lines serve logs, one per answered request.  Each event loop appends
// to a buffer of its own, so that loops never wait for one another; one
// thread of the log's own writes them out, so that no answer waits for the
// terminal.
#ifndef QVAPKG_TOOLS_SERVE_REQUEST_LOG_H_
#define QVAPKG_TOOLS_SERVE_REQUEST_LOG_H_

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace qvapkg::tool {

class RequestLog {
 public:
  // Lines that wait for a slow terminal take at most this much per writer;
  // those beyond it are counted, and the count is logged instead.
  static constexpr std::size_t kMaxPendingBytes = 1 << 20;

  // writers: the threads that add lines, each with its own number below it.
  RequestLog(std::ostream& out, std::size_t writers);
  // Writes what is still buffered.
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Adds one line (without its line feed).  The lines of one writer go out
  // in the order added; those of different writers within a write interval
  // may go out in another.
  void Add(std::size_t writer, std::string_view line);

  // Writes every line added so far and stops the writer; lines added later
  // are written by the destructor.
  void Finish();

 private:
  struct alignas(64) Pending {
    std::mutex mutex;
    std::string text;
    std::size_t dropped = 0;
  };

  void WriteLoop();
  // Takes every writer's lines and writes them out.
  void WritePending(std::string& text);

  std::ostream& out_;
  const std::size_t writers_;
  std::unique_ptr<Pending[]> pending_;
  std::mutex mutex_;
  std::condition_variable finish_;
  bool finishing_ = false;
  std::thread writer_;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_REQUEST_LOG_H_
