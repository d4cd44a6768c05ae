// The lines serve logs, one per answered request.  Threads that answer
// requests only append to a buffer; one thread of the log's own writes it
// out, so that no answer waits for the terminal.
#ifndef QVAPKG_TOOLS_SERVE_REQUEST_LOG_H_
#define QVAPKG_TOOLS_SERVE_REQUEST_LOG_H_

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace qvapkg::tool {

class RequestLog {
 public:
  explicit RequestLog(std::ostream& out);
  // Writes what is still buffered.
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Adds one line (without its line feed).
  void Add(std::string_view line);

  // Writes every line added so far and stops the writer; lines added later
  // are written by the destructor.
  void Finish();

 private:
  void WriteLoop();
  void WriteOut(std::string& text);

  std::ostream& out_;
  std::mutex mutex_;
  std::condition_variable added_;
  std::string pending_;
  bool finishing_ = false;
  std::thread writer_;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_REQUEST_LOG_H_
