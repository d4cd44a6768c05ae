// While one app's large package makes its first load on one thread, another
// thread keeps requesting a stored file of an app that is already loaded.
// The figure is the worst latency of those requests against the duration of
// the load, both from the same run; with one lock over every request it
// would be about 1.  Runs for a 128 MB and a 512 MB package.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/bench_packages.h"
#include "support/host_requests.h"
#include "support/ratio_reporter.h"

namespace qvapkg::bench {
namespace {

using Clock = std::chrono::steady_clock;

void BM_RequestDuringAnotherFirstLoad(benchmark::State& state) {
  const auto megabytes = static_cast<std::size_t>(state.range(0));
  InstallPackage("loaded-app", {{"/stored.js", "", 1024}});
  if (!Request("loaded-app", "/stored.js")) {
    state.SkipWithError("the loaded app does not answer");
    return;
  }
  double worst_over_load = 0;
  double load_seconds = 0;
  double worst_seconds = 0;
  long requests = 0;
  int round = 0;
  for (auto _ : state) {
    // Each round loads a key of its own: a package is loaded only once.
    const std::string big = "big-" + std::to_string(megabytes) + "mb-" +
                            std::to_string(round++);
    state.PauseTiming();
    InstallPackage(big, SizedEntries(4000, megabytes << 20));
    state.ResumeTiming();

    std::atomic<bool> done{false};
    Clock::duration load{};
    std::thread loader([&] {
      const auto start = Clock::now();
      Request(big.c_str(), "/");
      load = Clock::now() - start;
      done.store(true);
    });
    Clock::duration worst{};
    while (!done.load()) {
      const auto start = Clock::now();
      Request("loaded-app", "/stored.js");
      worst = std::max(worst, Clock::now() - start);
      ++requests;
    }
    loader.join();
    RemovePackage(big);
    load_seconds = std::chrono::duration<double>(load).count();
    worst_seconds = std::chrono::duration<double>(worst).count();
    worst_over_load = worst_seconds / load_seconds;
  }
  state.counters["load_ms"] = load_seconds * 1e3;
  state.counters["worst_request_ms"] = worst_seconds * 1e3;
  state.counters["requests_during_load"] = static_cast<double>(requests);
  state.counters["worst_x_load"] = worst_over_load;
}
BENCHMARK(BM_RequestDuringAnotherFirstLoad)
    ->Arg(128)
    ->Arg(512)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qvapkg::bench

int main(int argc, char** argv) {
  qvapkg::bench::UseTemporaryAppDataFolder();
  return qvapkg::bench::RunWithRatios(argc, argv, {});
}
