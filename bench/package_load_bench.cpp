// The first request of a package (open, parse, store, configuration, page
// frame) against reading the same file and copying it once more, and the
// peak memory that one first request adds to a fresh process against the
// package's size.  Each runs for several package sizes and entry counts, so
// that the table shows how the figures grow.
//
// The timed pair runs with a heap that keeps freed memory: otherwise glibc
// maps fresh pages for every large buffer of every iteration, and both
// figures measure the kernel zeroing pages (microseconds a page in some
// sandboxes), the reference twice as much as the load.  The memory figure
// runs in a fresh child process with the default heap.
#include <benchmark/benchmark.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "interface/host_interface.h"
#include "package/app_package.h"
#include "platform/platform.h"
#include "support/bench_packages.h"
#include "support/heap_counter.h"
#include "support/ratio_reporter.h"

namespace qvapkg::bench {
namespace {

constexpr std::size_t kMB = 1u << 20;

// The package of a benchmark's arguments (MB, entries, MB of them in one
// "/page-frame.html", which the load turns into a second script), written
// once.
const std::string& InstalledKey(const benchmark::State& state) {
  static std::map<std::string, std::string> keys;
  const auto bytes = static_cast<std::size_t>(state.range(0)) * kMB;
  const auto entries = static_cast<std::size_t>(state.range(1));
  const auto frame = static_cast<std::size_t>(state.range(2)) * kMB;
  const std::string key = "load-" + std::to_string(state.range(0)) + "mb-" +
                          std::to_string(entries) + "-frame" +
                          std::to_string(state.range(2));
  auto it = keys.find(key);
  if (it == keys.end()) {
    std::vector<BenchEntry> files = SizedEntries(entries - (frame ? 1 : 0),
                                                 bytes - frame);
    if (frame != 0) {
      std::string html = "<script>";
      html.resize(frame - 9, 'f');
      html += "</script>";
      files.push_back({"/page-frame.html", html, 0});
    }
    InstallPackage(key, files);
    it = keys.emplace(key, key).first;
  }
  return it->second;
}

void LoadSizes(benchmark::internal::Benchmark* b) {
  b->Args({32, 4000, 0})->Args({32, 16000, 0})->Args({8, 4000, 0})
      ->Args({128, 4000, 0})->Args({32, 4000, 4});
}

void BM_FirstRequestLoad(benchmark::State& state) {
  const std::string& key = InstalledKey(state);
  const std::string path = PackagePathOf(key);
  for (auto _ : state) {
    auto package = std::make_unique<AppPackage>();
    benchmark::DoNotOptimize(package->Load(key, path));
    state.PauseTiming();
    package.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) *
                          static_cast<std::int64_t>(kMB));
}
BENCHMARK(BM_FirstRequestLoad)
    ->Apply(LoadSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadAndCopyOnce(benchmark::State& state) {
  const std::string path = PackagePathOf(InstalledKey(state));
  for (auto _ : state) {
    Bytes content;
    platform::ReadWholeFile(path, content);
    Bytes copy(content.size());
    std::memcpy(copy.data(), content.data(), content.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) *
                          static_cast<std::int64_t>(kMB));
}
BENCHMARK(BM_ReadAndCopyOnce)
    ->Apply(LoadSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Linux reports a process's resident peak as VmHWM, in kB.
std::size_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) {
      return std::stoull(line.substr(std::strlen(field))) * 1024;
    }
  }
  return 0;
}

// In a fresh child process: the first request of the key, then the growth
// of the resident peak and of the heap's peak, in bytes.
int MeasureLoadPeak(const char* key) {
  const std::size_t resident_before = StatusBytes("VmRSS:");
  const std::size_t heap_before = HeapInUse();
  ResetHeapPeak();
  std::uint8_t* data = nullptr;
  std::int32_t len = 0;
  char* mime = nullptr;
  std::int32_t mime_len = 0;
  std::int32_t status = 0;
  if (!OpenUrl(key, "/", nullptr, &data, &len, &mime, &mime_len, &status)) {
    return 1;
  }
  FreeApkData(data);
  FreeApkData(mime);
  std::printf("%zu %zu\n", StatusBytes("VmHWM:") - resident_before,
              HeapPeak() - heap_before);
  return 0;
}

void BM_LoadPeakMemoryFreshProcess(benchmark::State& state) {
  const std::string& key = InstalledKey(state);
  const double package_bytes =
      static_cast<double>(state.range(0)) * static_cast<double>(kMB);
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    state.SkipWithError("cannot find the benchmark program");
    return;
  }
  double resident = 0;
  double heap = 0;
  for (auto _ : state) {
    const std::string command =
        std::string("'") + self + "' --measure-load-peak '" + key + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> child(popen(command.c_str(), "r"),
                                                pclose);
    std::size_t resident_growth = 0;
    std::size_t heap_growth = 0;
    if (child == nullptr ||
        std::fscanf(child.get(), "%zu %zu", &resident_growth, &heap_growth) !=
            2) {
      state.SkipWithError("the measuring process failed");
      return;
    }
    resident = static_cast<double>(resident_growth) / package_bytes;
    heap = static_cast<double>(heap_growth) / package_bytes;
  }
  state.counters["resident_peak_x_package"] = resident;
  state.counters["heap_peak_x_package"] = heap;
}
BENCHMARK(BM_LoadPeakMemoryFreshProcess)
    ->Apply(LoadSizes)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qvapkg::bench

int main(int argc, char** argv) {
  qvapkg::bench::UseTemporaryAppDataFolder();
  if (argc == 3 && std::strcmp(argv[1], "--measure-load-peak") == 0) {
    return qvapkg::bench::MeasureLoadPeak(argv[2]);
  }
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  std::vector<qvapkg::bench::Ratio> ratios;
  for (const char* args :
       {"32/4000/0", "32/16000/0", "8/4000/0", "128/4000/0", "32/4000/4"}) {
    ratios.push_back({std::string("BM_FirstRequestLoad/") + args + "/real_time",
                      std::string("BM_ReadAndCopyOnce/") + args + "/real_time",
                      1.3});
  }
  return qvapkg::bench::RunWithRatios(argc, argv, ratios);
}
