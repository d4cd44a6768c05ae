// The request log takes lines from every event loop at once and writes
// them from a thread of its own: no line may be lost, torn or reordered
// within its loop, and a terminal that stops reading must not make it hold
// more than its bound.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "serve/request_log.h"

namespace qvapkg::testing {
namespace {

using tool::RequestLog;

TEST(RequestLogTest, EveryLineOfEveryWriterInItsOrder) {
  constexpr std::size_t kWriters = 6;
  constexpr int kLines = 20'000;
  std::ostringstream out;
  {
    RequestLog log(out, kWriters);
    std::vector<std::thread> writers;
    for (std::size_t writer = 0; writer < kWriters; ++writer) {
      writers.emplace_back([&log, writer] {
        for (int i = 0; i < kLines; ++i) {
          log.Add(writer, "GET /w" + std::to_string(writer) + " " + std::to_string(i));
        }
      });
    }
    for (std::thread& thread : writers) thread.join();
  }
  std::map<std::string, int> next;
  std::istringstream in(out.str());
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    const std::size_t space = line.rfind(' ');
    ASSERT_NE(space, std::string::npos) << line;
    const std::string writer = line.substr(0, space);
    ASSERT_EQ(line.substr(space + 1), std::to_string(next[writer]++)) << line;
  }
  EXPECT_EQ(lines, static_cast<int>(kWriters) * kLines);
}

// An output that takes nothing until released, as a terminal that is not
// read.
class HeldBuffer : public std::stringbuf {
 public:
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return released_; });
    return std::stringbuf::xsputn(bytes, count);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

TEST(RequestLogTest, ASlowOutputHoldsABoundedAmountAndSaysWhatItDropped) {
  HeldBuffer held;
  std::ostream out(&held);
  const std::string line(99, 'x');
  // Far more than the bound, while the writer is held on its first write.
  constexpr int kLines = 3 * RequestLog::kMaxPendingBytes / 100;
  {
    RequestLog log(out, 1);
    log.Add(0, line);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 1; i < kLines; ++i) log.Add(0, line);
    held.Release();
  }
  std::istringstream in(held.str());
  int kept = 0;
  long long dropped = 0;
  for (std::string text; std::getline(in, text);) {
    if (text == line) {
      ++kept;
      continue;
    }
    ASSERT_EQ(text.rfind("qvapkg serve: ", 0), 0u) << text;
    dropped += std::stoll(text.substr(14));
  }
  EXPECT_LE(kept, static_cast<int>(RequestLog::kMaxPendingBytes / 100) + 1);
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(kept + dropped, kLines);
}

}  // namespace
}  // namespace qvapkg::testing
