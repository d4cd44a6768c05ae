// Sixteen threads calling the library at once must get exactly the answers
// that one thread gets for the same calls, with buffers released by threads
// other than the ones that received them; and a page's first view, the one
// request that writes, must not wait behind a crowd of readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "interface/host_interface.h"
#include "support/debug_capture.h"
#include "support/package_builder.h"
#include "support/package_directory.h"

namespace qvapkg {
namespace {

using testing::BuildPackage;
using testing::InstallPackage;
using testing::PackageDirectory;

constexpr int kThreads = 16;
constexpr int kCallsPerThread = 150;
constexpr int kReadyPackages = 3;
constexpr int kFirstLoadPackages = 5;
constexpr int kPages = 8;
// The packages, two missing keys and two escaping ones (MakeKeys).
constexpr std::size_t kKeyCount = kReadyPackages + kFirstLoadPackages + 4;

struct Answer {
  bool ok = false;
  std::int32_t status = -1;
  std::int32_t len = -1;
  std::int32_t mime_len = -1;
  std::string body;
  std::string mime;
  bool operator==(const Answer&) const = default;
};

struct Call {
  int key;  // index into the run's keys
  std::string path;
  bool through_record;  // slot 1 of the interface record instead of OpenUrl
};

std::string PageName(int page) {
  return "pages/p" + std::to_string(page) + "/p" + std::to_string(page);
}

// Package n: a configuration listing every page, each page's HTML with two
// bare script elements (so its style script is cut out and cached on the
// first request), a service script and a page frame.
testing::PackageBytes MakePackage(int n, int page_count = kPages) {
  const std::string tag = "package " + std::to_string(n);
  std::string pages;
  std::vector<testing::PackageEntry> entries;
  for (int page = 0; page < page_count; ++page) {
    if (page > 0) pages += ",";
    pages += "\"" + PageName(page) + "\"";
    entries.push_back({"/" + PageName(page) + ".html",
                       "<div></div><script>var p" + std::to_string(page) +
                           "='" + tag + "';</script><script>style();</script>"});
  }
  entries.push_back({"/app-config.json", "{\"pages\":[" + pages +
                                             "],\"appname\":\"" + tag + "\"}"});
  entries.push_back({"/app-service.js", "App('" + tag + "');"});
  entries.push_back({"/page-frame.js", "frame('" + tag + "')"});
  entries.push_back({"/app-qvss.js", "qvss('" + tag + "')"});
  entries.push_back({"/data.bin", std::string(3000 + n, static_cast<char>(n))});
  return BuildPackage(entries);
}

// The keys of one run: ready packages (loaded before the run), packages
// first loaded during the run, missing keys and keys that climb out of the
// package directory towards a real file.
std::vector<std::string> MakeKeys(const std::string& run) {
  std::vector<std::string> keys;
  int n = 0;
  for (int i = 0; i < kReadyPackages + kFirstLoadPackages; ++i, ++n) {
    keys.push_back("stress-" + run + "-" + std::to_string(n));
    InstallPackage(keys.back(), MakePackage(n));
  }
  keys.push_back("stress-" + run + "-missing");
  keys.push_back("stress-" + run + "-missing/deeper");
  InstallPackage("../stress-" + run + "-outside", MakePackage(99));
  keys.push_back("../stress-" + run + "-outside");
  keys.push_back("sub\\..\\..\\stress-" + run + "-outside");
  EXPECT_EQ(keys.size(), kKeyCount);
  return keys;
}

std::vector<Call> MakeCalls(std::size_t key_count) {
  std::vector<std::string> paths = {
      "/", "/appservice", "/app-service.js", "/app-config.json",
      "/css/app.css", "/images/loading.gif", "/data.bin", "/missing.js",
      "/page-frame.qvjs", "/page-frame.html", "",
  };
  for (int page = 0; page < kPages; ++page) {
    paths.push_back("/app/" + PageName(page) + ".qvml");
    paths.push_back("/app/" + PageName(page));
    paths.push_back("/app/" + PageName(page) + ".html");
  }
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> key(0, key_count - 1);
  std::uniform_int_distribution<std::size_t> path(0, paths.size() - 1);
  std::vector<Call> calls(kThreads * kCallsPerThread);
  for (Call& call : calls) {
    call = {static_cast<int>(key(random)), paths[path(random)],
            random() % 4 == 0};
  }
  return calls;
}

// Buffers waiting to be released, each by a thread other than its receiver.
class ReleaseQueue {
 public:
  void Add(int owner, void* buffer) {
    if (buffer == nullptr) return;
    std::lock_guard<std::mutex> hold(lock_);
    pending_.push_back({owner, buffer});
  }

  // Releases up to two buffers that other threads received.
  void ReleaseOthers(int self, bool through_record) {
    std::vector<void*> taken;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto it = pending_.begin();
           it != pending_.end() && taken.size() < 2;) {
        if (it->owner != self) {
          taken.push_back(it->buffer);
          it = pending_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (void* buffer : taken) {
      if (through_record) {
        GetTessleInterface()->FreeApkData(buffer);
      } else {
        FreeApkData(buffer);
      }
    }
  }

  void ReleaseAll() {
    for (const Pending& pending : pending_) FreeApkData(pending.buffer);
    pending_.clear();
  }

 private:
  struct Pending {
    int owner;
    void* buffer;
  };
  std::mutex lock_;
  std::vector<Pending> pending_;
};

Answer Make(const std::string& key, const Call& call, int thread,
            ReleaseQueue& queue) {
  std::uint8_t* data = nullptr;
  char* mime = nullptr;
  Answer answer;
  if (call.through_record) {
    answer.ok = GetTessleInterface()->OpenUrl(
        key.c_str(), call.path.c_str(), "t=1", &data, &answer.len, &mime,
        &answer.mime_len, &answer.status);
  } else {
    answer.ok = OpenUrl(key.c_str(), call.path.c_str(), nullptr, &data,
                        &answer.len, &mime, &answer.mime_len, &answer.status);
  }
  if (data != nullptr) {
    answer.body.assign(reinterpret_cast<const char*>(data),
                       static_cast<std::size_t>(answer.len));
  }
  if (mime != nullptr) answer.mime = mime;
  queue.Add(thread, data);
  queue.Add(thread, mime);
  queue.ReleaseOthers(thread, call.through_record);
  return answer;
}

// Loads the ready packages, then makes the calls: thread t makes calls
// t, t + kThreads, t + 2 kThreads, ...
std::vector<Answer> MakeAllCalls(const std::string& run, const std::vector<Call>& calls,
                                 int threads) {
  const std::vector<std::string> keys = MakeKeys(run);
  ReleaseQueue queue;
  for (int i = 0; i < kReadyPackages; ++i) {
    Make(keys[i], {i, "/app-config.json", false}, -1, queue);
  }
  std::vector<Answer> answers(calls.size());
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < calls.size(); i += threads) {
        answers[i] = Make(keys[calls[i].key], calls[i], t, queue);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  queue.ReleaseAll();
  return answers;
}

TEST(ConcurrencyStressTest, SixteenThreadsAnswerLikeOne) {
  const std::vector<Call> calls = MakeCalls(kKeyCount);
  const std::vector<Answer> serial = MakeAllCalls("serial", calls, 1);
  const std::vector<Answer> parallel = MakeAllCalls("parallel", calls, kThreads);

  ASSERT_EQ(serial.size(), parallel.size());
  std::size_t served = 0;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < serial.size(); ++i) {
    if (serial[i].ok) ++served;
    if (!(serial[i] == parallel[i])) {
      if (++differing <= 5) {
        ADD_FAILURE() << "call " << i << " (" << calls[i].path << ", key "
                      << calls[i].key << ") answered differently";
      }
    }
  }
  EXPECT_EQ(differing, 0u);
  std::printf("%zu calls on %d threads, %zu of them served, %zu refused or "
              "404; outputs identical to one thread's\n",
              serial.size(), kThreads, served, serial.size() - served);
  // The mix must hold both answers and refusals to mean anything.
  EXPECT_GT(served, serial.size() / 8);
  EXPECT_LT(served, serial.size());
}

// How long a view of the page takes, and its body.
std::chrono::duration<double> TimeView(const std::string& key, int page,
                                       std::string& body) {
  ReleaseQueue queue;
  const auto start = std::chrono::steady_clock::now();
  const Answer answer =
      Make(key, {0, "/app/" + PageName(page) + ".qvml", false}, 0, queue);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  queue.ReleaseAll();
  EXPECT_TRUE(answer.ok);
  body = answer.body;
  return elapsed;
}

using Seconds = std::chrono::duration<double>;

Seconds Median(std::vector<Seconds> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2,
                   times.end());
  return times[times.size() / 2];
}

// Medians, so that the few views the scheduler happened to preempt do not
// decide the figure.
struct ViewTimes {
  Seconds first{0};   // of every page's first view
  Seconds repeat{0};  // of every page's second view
};

// Each page's first view (which fills its style cache) and straight after
// it the page's second view (which only reads), so that both kinds see the
// same load; the bodies of the first views are kept.
ViewTimes TimeViews(const std::string& key, int page_count,
                    std::vector<std::string>& bodies) {
  std::vector<Seconds> first;
  std::vector<Seconds> repeat;
  bodies.resize(page_count);
  for (int page = 0; page < page_count; ++page) {
    first.push_back(TimeView(key, page, bodies[page]));
    std::string again;
    repeat.push_back(TimeView(key, page, again));
    EXPECT_EQ(again, bodies[page]) << PageName(page);
  }
  return {Median(first), Median(repeat)};
}

// 128 threads read other paths of the package without pause, and threads
// are started and ended all the while (so that thread-local state keeps
// being created afresh); a first view, which writes the page's style cache,
// must still cost about what a view that only reads costs beside the same
// readers.  On a machine with fewer cores than threads any view may be
// preempted for milliseconds, so each figure is the median of many views: a
// first view that waited for preempted readers (a writer under a lock) took
// hundreds of times longer, nearly every time.  The bound over the idle
// library is looser, and looser still in the Windows build: under Wine every
// request beside 128 allocating threads is thousands of times slower than
// alone, the reading view too (15.5 ms beside them against 6 us alone in
// one loaded run; most likely its process-wide heap), which no store of
// ours can avoid.
TEST(ConcurrencyStressTest, FirstViewIsNotStarvedByReaders) {
  constexpr int kReaders = 128;
  constexpr int kViewPages = 64;
  constexpr double kBoundOverReadingView = 10;
#ifdef _WIN32
  constexpr double kBoundOverIdle = 20000;
#else
  constexpr double kBoundOverIdle = 2000;
#endif
  const std::string idle_key = "first-view-idle";
  const std::string busy_key = "first-view-busy";
  InstallPackage(idle_key, MakePackage(1, kViewPages));
  InstallPackage(busy_key, MakePackage(1, kViewPages));
  {
    ReleaseQueue queue;
    Make(idle_key, {0, "/app-config.json", false}, 0, queue);
    Make(busy_key, {0, "/app-config.json", false}, 0, queue);
    queue.ReleaseAll();
  }

  std::vector<std::string> idle_bodies;
  const ViewTimes idle = TimeViews(idle_key, kViewPages, idle_bodies);

  const std::vector<std::string> read_paths = {
      "/", "/app-config.json", "/data.bin", "/css/app.css", "/missing.js",
      "/app-service.js"};
  std::atomic<bool> stop{false};
  std::atomic<int> running{0};
  std::atomic<long> reads{0};
  auto read = [&](int thread, std::size_t n) {
    ReleaseQueue queue;
    Make(busy_key, {0, read_paths[n % read_paths.size()], false}, thread,
         queue);
    queue.ReleaseAll();
    reads.fetch_add(1, std::memory_order_relaxed);
  };
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&, t] {
      running.fetch_add(1);
      for (std::size_t n = t; !stop.load(std::memory_order_relaxed); ++n) {
        read(t, n);
      }
    });
  }
  std::thread churn([&] {
    for (std::size_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
      std::thread([&, n] { read(kReaders, n); }).join();
    }
  });
  while (running.load() < kReaders || reads.load() < 10 * kReaders) {
    std::this_thread::yield();
  }

  std::vector<std::string> busy_bodies;
  const ViewTimes busy = TimeViews(busy_key, kViewPages, busy_bodies);
  stop.store(true);
  for (std::thread& reader : readers) reader.join();
  churn.join();

  EXPECT_EQ(busy_bodies, idle_bodies);
  std::printf("median of %d first views: %.1f us idle, %.1f us beside %d "
              "reading threads; of second views: %.1f us idle, %.1f us beside "
              "them (first over second beside them: %.2fx); %ld reads "
              "meanwhile\n",
              kViewPages, idle.first.count() * 1e6, busy.first.count() * 1e6,
              kReaders, idle.repeat.count() * 1e6, busy.repeat.count() * 1e6,
              busy.first.count() / busy.repeat.count(), reads.load());
  EXPECT_LT(busy.first.count(), busy.repeat.count() * kBoundOverReadingView);
  EXPECT_LT(busy.first.count(), idle.first.count() * kBoundOverIdle);
}

// Two first loads at once: each load's header line and entry lines reach
// the debugger channel as one run, whichever load goes first, so that a
// listener can group the entries under the header before them.
TEST(ConcurrencyStressTest, ConcurrentLoadsKeepTheirDebugLinesTogether) {
  constexpr int kRounds = 4;
  // Different counts tell the two header lines apart.
  constexpr int kEntries[2] = {300, 301};
  const char kTags[2] = {'a', 'b'};
  testing::PackageBytes packages[2];
  std::string runs[2];
  for (int p = 0; p < 2; ++p) {
    std::vector<testing::PackageEntry> entries;
    for (int i = 0; i < kEntries[p]; ++i) {
      entries.push_back({"/" + std::string(1, kTags[p]) + "/" +
                             std::to_string(i) + ".js",
                         "x"});
    }
    packages[p] = BuildPackage(entries);
    runs[p] = std::string(1, 'A' + p) + std::string(kEntries[p], kTags[p]);
  }

  for (int round = 0; round < kRounds; ++round) {
    testing::DebugCapture capture;
    std::vector<std::thread> loads;
    for (int p = 0; p < 2; ++p) {
      const std::string key = testing::UniqueKey("debug-lines");
      InstallPackage(key, packages[p]);
      loads.emplace_back([key] {
        ReleaseQueue queue;
        Make(key, {0, "/missing.js", false}, 0, queue);
        queue.ReleaseAll();
      });
    }
    for (std::thread& load : loads) load.join();

    // One letter per line: A or B for a header (by its entry count), the
    // package's tag for an entry line.
    std::string seen;
    for (const std::string& text : capture.texts()) {
      if (text.starts_with("sig:")) {
        seen += text.find("file_cnt=" + std::to_string(kEntries[0])) !=
                        std::string::npos
                    ? 'A'
                    : 'B';
      } else if (const std::size_t name = text.find("name:/");
                 name != std::string::npos) {
        seen += text[name + 6];
      } else {
        seen += '?';
      }
    }
    EXPECT_TRUE(seen == runs[0] + runs[1] || seen == runs[1] + runs[0])
        << "round " << round << ": lines came as " << seen;
  }
}

}  // namespace
}  // namespace qvapkg
