// The first view of a page (the request that fills the page's style cache,
// the one write a request makes to a package's store) alone, against the
// same beside 128 threads that read other paths of the package all along.
// The two alternate round by round (A B A B), each round's ratio printed.
// The busy views share the cores with 128 readers, so their wall time grows
// with the machine's load; what the ratio shows is that it stays bounded
// (a lock that let readers overtake a waiting writer made it thousands).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_packages.h"
#include "support/host_requests.h"
#include "support/ratio_reporter.h"

namespace qvapkg::bench {
namespace {

constexpr int kRounds = 3;
constexpr int kReaders = 128;
constexpr int kViewsPerRun = 100;
constexpr int kPages = kRounds * 2 * kViewsPerRun;
constexpr const char* kKey = "first-view";

// A package of kPages pages, each with a small style script, a 256 KB page
// frame, and small files for the readers.
void InstallFirstViewPackage() {
  std::vector<BenchEntry> entries;
  std::string pages;
  for (int i = 0; i < kPages; ++i) {
    const std::string name = "pages/p" + std::to_string(i) + "/index";
    pages += (i == 0 ? "\"" : ",\"") + name + "\"";
    entries.push_back({"/" + name + ".html",
                       "<view>" + std::to_string(i) +
                           "</view><script>document.title='p';</script>",
                       0});
  }
  entries.push_back({"/app-config.json", "{\"pages\":[" + pages + "]}", 0});
  std::string frame = "<script>";
  while (frame.size() < (256u << 10)) {
    frame += "var _n=__e(require(\"./x.js\"));_n.__route__={path:\"a\"};\n";
  }
  frame += "</script>";
  entries.push_back({"/page-frame.html", frame, 0});
  for (int i = 0; i < 16; ++i) {
    entries.push_back({"/small/" + std::to_string(i) + ".js", "", 1024});
  }
  InstallPackage(kKey, entries);
  RequestOrAbort(kKey, "/");  // loads the package
}

// Pages not viewed yet, handed out in turn across every run.
std::atomic<int> next_page{0};

void BM_FirstView(benchmark::State& state) {
  const int readers = static_cast<int>(state.range(0));
  std::atomic<bool> stop{false};
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < readers; ++t) {
    threads.emplace_back([&, t] {
      started.fetch_add(1);
      for (int n = t; !stop.load(std::memory_order_relaxed); ++n) {
        const std::string path = "/small/" + std::to_string(n % 16) + ".js";
        RequestOrAbort(kKey, path.c_str());
      }
    });
  }
  while (started.load() < readers) std::this_thread::yield();

  for (auto _ : state) {
    const std::string path =
        "/app/pages/p" + std::to_string(next_page++) + "/index.qvml";
    RequestOrAbort(kKey, path.c_str());
  }
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
}

void Rounds(benchmark::internal::Benchmark* b) {
  for (int round = 1; round <= kRounds; ++round) {
    b->Args({0, round})->Args({kReaders, round});
  }
}
BENCHMARK(BM_FirstView)->Apply(Rounds)->ArgNames({"readers", "round"})
    ->Iterations(kViewsPerRun)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvapkg::bench

int main(int argc, char** argv) {
  qvapkg::bench::UseTemporaryAppDataFolder();
  qvapkg::bench::InstallFirstViewPackage();
  std::vector<qvapkg::bench::Ratio> ratios;
  for (int round = 1; round <= qvapkg::bench::kRounds; ++round) {
    const std::string suffix =
        "/round:" + std::to_string(round) + "/iterations:100/real_time";
    ratios.push_back({"BM_FirstView/readers:128" + suffix,
                      "BM_FirstView/readers:0" + suffix, 0});
  }
  return qvapkg::bench::RunWithRatios(argc, argv, ratios);
}
