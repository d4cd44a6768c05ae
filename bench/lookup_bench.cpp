// OpenUrl for small stored files of a package of 100 entries against one of
// 100,000, the paths taken in a shuffled order, so that the large store's
// entries are mostly out of the caches as in a host that serves a big
// package.  The two alternate round by round (A B A B), and each round's
// ratio is printed: a lookup must cost about the same at any size.  The
// store's own lookups, hashed and ordered, are timed the same way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "content/file_store.h"
#include "support/bench_packages.h"
#include "support/host_requests.h"
#include "support/ratio_reporter.h"

namespace qvapkg::bench {
namespace {

constexpr int kRounds = 3;
constexpr int kSmallStore = 100;
constexpr int kLargeStore = 100000;

struct LookupPackage {
  std::string key;
  // Every path, NUL-terminated, one after the other in a shuffled order:
  // walked front to back, they cost the same few cache misses at any size.
  std::string paths;
  std::vector<std::size_t> starts;
};

const LookupPackage& PackageOf(int entries) {
  static std::map<int, LookupPackage> packages;
  auto it = packages.find(entries);
  if (it != packages.end()) return it->second;
  LookupPackage package;
  package.key = "lookup-" + std::to_string(entries);
  std::vector<BenchEntry> files;
  std::vector<std::string> names;
  for (int i = 0; i < entries; ++i) {
    names.push_back("/pages/p" + std::to_string(i) + "/index.js");
    files.push_back({names.back(), "", 16});
  }
  InstallPackage(package.key, files);
  std::shuffle(names.begin(), names.end(), std::mt19937(5));
  for (const std::string& name : names) {
    package.starts.push_back(package.paths.size());
    package.paths.append(name).push_back('\0');
  }
  RequestOrAbort(package.key.c_str(), "/");  // loads the package
  return packages.emplace(entries, std::move(package)).first->second;
}

void BM_OpenUrlLookup(benchmark::State& state) {
  const LookupPackage& package = PackageOf(static_cast<int>(state.range(0)));
  std::size_t next = 0;
  for (auto _ : state) {
    RequestOrAbort(package.key.c_str(),
                   package.paths.data() + package.starts[next]);
    if (++next == package.starts.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// The store alone, hashed against ordered, with the same shuffled walk:
// what the index saves, without the rest of a request around it.
void StoreLookup(benchmark::State& state, bool hashed) {
  const auto entries = static_cast<int>(state.range(0));
  FileStore store;
  std::vector<std::string> names;
  for (int i = 0; i < entries; ++i) {
    names.push_back("/pages/p" + std::to_string(i) + "/index.js");
    store[names.back()] = Bytes(16, 'x');
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(5));
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& name = names[next];
    benchmark::DoNotOptimize(hashed ? store.FindEntry(name)
                                    : store.FindEntryOrdered(name));
    if (++next == names.size()) next = 0;
  }
}
void BM_StoreLookupHashed(benchmark::State& state) { StoreLookup(state, true); }
void BM_StoreLookupOrdered(benchmark::State& state) {
  StoreLookup(state, false);
}

void Rounds(benchmark::internal::Benchmark* b) {
  for (int round = 1; round <= kRounds; ++round) {
    b->Args({kSmallStore, round})->Args({kLargeStore, round});
  }
}
BENCHMARK(BM_OpenUrlLookup)->Apply(Rounds)->ArgNames({"entries", "round"})
    ->UseRealTime();
BENCHMARK(BM_StoreLookupHashed)->Apply(Rounds)
    ->ArgNames({"entries", "round"})->UseRealTime();
BENCHMARK(BM_StoreLookupOrdered)->Apply(Rounds)
    ->ArgNames({"entries", "round"})->UseRealTime();

}  // namespace
}  // namespace qvapkg::bench

int main(int argc, char** argv) {
  qvapkg::bench::UseTemporaryAppDataFolder();
  std::vector<qvapkg::bench::Ratio> ratios;
  for (int round = 1; round <= qvapkg::bench::kRounds; ++round) {
    const std::string suffix = "/round:" + std::to_string(round) + "/real_time";
    for (const char* name : {"BM_OpenUrlLookup", "BM_StoreLookupHashed",
                             "BM_StoreLookupOrdered"}) {
      ratios.push_back({std::string(name) + "/entries:100000" + suffix,
                        std::string(name) + "/entries:100" + suffix,
                        std::string(name) == "BM_OpenUrlLookup" ? 1.5 : 0});
    }
  }
  return qvapkg::bench::RunWithRatios(argc, argv, ratios);
}
