// OpenUrl on a loaded package against the copies it cannot avoid: a stored
// file against one memcpy of its size (for 1 KB, 100 KB and 4 MB files), a
// view page whose page frame is 4 MB against one memcpy of 4 MB, and stored
// 1 KB files on T = min(16, cores) threads against T times one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "interface/host_interface.h"
#include "support/bench_packages.h"
#include "support/host_requests.h"
#include "support/ratio_reporter.h"

namespace qvapkg::bench {
namespace {

constexpr std::size_t kFrameBytes = 4u << 20;
constexpr int kSmallFiles = 64;

// One package: stored files of each benchmarked size, 64 small files for the
// threads to spread over, and a page whose view carries a 4 MB page frame.
const char* Key() {
  static const bool installed = [] {
    std::vector<BenchEntry> entries;
    for (std::size_t size : {1u << 10, 100u << 10, 4u << 20}) {
      entries.push_back({"/stored-" + std::to_string(size) + ".bin", "", size});
    }
    for (int i = 0; i < kSmallFiles; ++i) {
      entries.push_back({"/small/" + std::to_string(i) + ".js", "", 1024});
    }
    entries.push_back({"/app-config.json", "{\"pages\":[\"pages/index/index\"]}",
                       0});
    entries.push_back({"/pages/index/index.html",
                       "<view>index</view><script>document.title='a';</script>",
                       0});
    std::string frame = "<script>";
    while (frame.size() < kFrameBytes) {
      frame += "var _n=__e(require(\"./x.js\"));_n.__route__={path:\"a\"};\n";
    }
    frame += "</script>";
    entries.push_back({"/page-frame.html", frame, 0});
    InstallPackage("open-url", entries);
    return true;
  }();
  (void)installed;
  return "open-url";
}

void BM_OpenUrlStoredFile(benchmark::State& state) {
  const std::string path = "/stored-" + std::to_string(state.range(0)) + ".bin";
  RequestOrAbort(Key(), path.c_str());  // the first request loads the package
  for (auto _ : state) RequestOrAbort(Key(), path.c_str());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenUrlStoredFile)
    ->Arg(1 << 10)->Arg(100 << 10)->Arg(4 << 20)
    ->UseRealTime();

// The one copy a response needs, between buffers that stay mapped.  A
// fresh malloc of 100 KB or more can be handed back to the kernel at every
// free, and then the copy measures page faults instead.  The target starts
// 64 bytes into its page relative to the source: two buffers at the same
// offset within their pages slow a plain memcpy here by up to ten times,
// which would flatter every ratio against it.
void BM_MemcpyOnce(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> source(size, 'x');
  std::vector<std::uint8_t> target(size + 64);
  for (auto _ : state) {
    std::memcpy(target.data() + 64, source.data(), size);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemcpyOnce)
    ->Arg(1 << 10)->Arg(100 << 10)->Arg(4 << 20)
    ->UseRealTime();

void BM_OpenUrlViewPage(benchmark::State& state) {
  RequestOrAbort(Key(), "/app/pages/index/index.qvml");
  for (auto _ : state) RequestOrAbort(Key(), "/app/pages/index/index.qvml");
}
BENCHMARK(BM_OpenUrlViewPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each thread walks the small files from its own starting point.
void BM_OpenUrlSmallFilesThreads(benchmark::State& state) {
  std::vector<std::string> paths;
  for (int i = 0; i < kSmallFiles; ++i) {
    paths.push_back("/small/" + std::to_string(i) + ".js");
  }
  const char* key = Key();
  if (state.thread_index() == 0) RequestOrAbort(key, paths[0].c_str());
  std::size_t next = static_cast<std::size_t>(state.thread_index());
  for (auto _ : state) {
    RequestOrAbort(key, paths[next % paths.size()].c_str());
    ++next;
  }
  state.SetItemsProcessed(state.iterations());
}

int ThreadCount() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min(16u, cores));
}

}  // namespace
}  // namespace qvapkg::bench

int main(int argc, char** argv) {
  using qvapkg::bench::Ratio;
  qvapkg::bench::UseTemporaryAppDataFolder();
  const int threads = qvapkg::bench::ThreadCount();
  auto* threaded = benchmark::RegisterBenchmark(
      "BM_OpenUrlSmallFilesThreads", qvapkg::bench::BM_OpenUrlSmallFilesThreads);
  // The steps between show how the throughput grows with the threads.
  for (int count = 1; count < threads; count *= 2) threaded->Threads(count);
  threaded->Threads(threads)->UseRealTime();
  std::vector<Ratio> ratios;
  for (const char* size : {"1024", "102400", "4194304"}) {
    ratios.push_back({std::string("BM_OpenUrlStoredFile/") + size + "/real_time",
                      std::string("BM_MemcpyOnce/") + size + "/real_time",
                      std::string(size) == "102400" ? 1.3 : 0});
  }
  ratios.push_back({"BM_OpenUrlViewPage/real_time",
                    "BM_MemcpyOnce/4194304/real_time", 3});
  // A threaded run reports its wall time over the iterations of all its
  // threads, so time(1) / time(T) is the gain in throughput; over T it is
  // the share of T times one thread's throughput.
  const std::string many =
      "BM_OpenUrlSmallFilesThreads/real_time/threads:" + std::to_string(threads);
  ratios.push_back({"BM_OpenUrlSmallFilesThreads/real_time/threads:1", many,
                    0.5, true, 1.0 / threads});
  // The CPU time of one request on T threads against one thread: near 1
  // when the threads do not contend, however few cores the machine spares.
  ratios.push_back({"BM_OpenUrlSmallFilesThreads/real_time/threads:1", many,
                    0, false, 1, true});
  return qvapkg::bench::RunWithRatios(argc, argv, ratios);
}
