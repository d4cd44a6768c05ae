// A first load holds up nothing but the requests for its own key.  The test
// stops a load in the middle (its first diagnostic line blocks until the
// test lets it go) and checks what can and cannot proceed meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

#include "interface/host_interface.h"
#include "platform/posix/debug_output_sink.h"
#include "support/package_builder.h"
#include "support/package_directory.h"

namespace qvapkg {
namespace {

using namespace std::chrono_literals;

struct Answer {
  bool ok = false;
  std::int32_t status = 0;
  std::string body;
};

Answer Request(const std::string& key, const char* path) {
  std::uint8_t* data = nullptr;
  std::int32_t len = 0;
  char* mime = nullptr;
  std::int32_t mime_len = 0;
  Answer answer;
  answer.ok = OpenUrl(key.c_str(), path, nullptr, &data, &len, &mime,
                      &mime_len, &answer.status);
  if (data != nullptr) answer.body.assign(reinterpret_cast<char*>(data), len);
  FreeApkData(data);
  FreeApkData(mime);
  return answer;
}

// Holds every parser line until Release; counts the header lines.
class HeldParser {
 public:
  HeldParser() { platform::SetDebugOutputSink(&HeldParser::Line, this); }
  ~HeldParser() {
    Release();
    platform::SetDebugOutputSink(nullptr, nullptr);
  }

  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, 10s, [&] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    changed_.notify_all();
  }
  int header_lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return header_lines_;
  }

 private:
  static void Line(const char* text, void* self) {
    auto& parser = *static_cast<HeldParser*>(self);
    std::unique_lock<std::mutex> hold(parser.lock_);
    if (std::string(text).rfind("sig:", 0) == 0) ++parser.header_lines_;
    parser.held_ = true;
    parser.changed_.notify_all();
    parser.changed_.wait_for(hold, 10s, [&] { return parser.released_; });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  int header_lines_ = 0;
};

TEST(LoadIsolationTest, AFirstLoadWaitsForNothingElseAndIsReadOnce) {
  const std::string loaded = testing::UniqueKey("isolation-loaded");
  const std::string loading = testing::UniqueKey("isolation-loading");
  testing::InstallPackage(loaded, testing::BuildPackage({{"/a.js", "ready"}}));
  testing::InstallPackage(loading, testing::BuildPackage({{"/b.js", "late"}}));
  ASSERT_EQ(Request(loaded, "/a.js").body, "ready");

  HeldParser parser;
  auto first = std::async(std::launch::async,
                          [&] { return Request(loading, "/b.js"); });
  ASSERT_TRUE(parser.WaitUntilHeld());
  auto second = std::async(std::launch::async,
                           [&] { return Request(loading, "/b.js"); });

  // The loaded app, a missing key and the shared interface all answer while
  // the other load is stopped.
  auto others = std::async(std::launch::async, [&] {
    return Request(loaded, "/a.js").body == "ready" &&
           !Request(testing::UniqueKey("isolation-missing"), "/").ok;
  });
  ASSERT_EQ(others.wait_for(10s), std::future_status::ready)
      << "a request for another key waited for the load";
  EXPECT_TRUE(others.get());
  // The second request for the loading key waits for the first one's load.
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);

  parser.Release();
  EXPECT_EQ(first.get().body, "late");
  EXPECT_EQ(second.get().body, "late");
  EXPECT_EQ(parser.header_lines(), 1);
}

}  // namespace
}  // namespace qvapkg
