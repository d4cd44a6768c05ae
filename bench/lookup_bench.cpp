// OpenUrl for small stored files of a package of 100 entries against one of
// 100,000, the paths taken in a shuffled order, so that the large store's
// entries are mostly out of the caches as in a host that serves a big
// package.
//
// Beside each OpenUrl run stands the part of a request that no lookup can
// save: the host's buffer allocated and filled from the stored bytes
// themselves (the same addresses, in the same order) and released.  What
// OpenUrl costs beyond that copy is the lookup, and it must cost about the
// same at any size.  Each round runs OpenUrl and the copy at 100 entries,
// then both at 100,000, so the four stand side by side in time, and the
// rounds repeat (A B A B).  The store's own lookups, hashed and ordered, on
// the same stores and walks, follow in each round.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "content/file_store.h"
#include "interface/package_registry.h"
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
  // The same walk as strings, for the store's own lookups.
  std::vector<std::string> names;
  // The stored bytes of each path in the same order, where the library
  // keeps them.
  std::vector<std::span<const std::uint8_t>> bytes;
  const FileStore* store = nullptr;
};

const LookupPackage& PackageOf(int entries) {
  static std::map<int, LookupPackage> packages;
  auto it = packages.find(entries);
  if (it != packages.end()) return it->second;
  LookupPackage package;
  package.key = "lookup-" + std::to_string(entries);
  std::vector<BenchEntry> files;
  for (int i = 0; i < entries; ++i) {
    package.names.push_back("/pages/p" + std::to_string(i) + "/index.js");
    files.push_back({package.names.back(), "", 16});
  }
  InstallPackage(package.key, files);
  std::shuffle(package.names.begin(), package.names.end(), std::mt19937(5));
  for (const std::string& name : package.names) {
    package.starts.push_back(package.paths.size());
    package.paths.append(name).push_back('\0');
  }
  RequestOrAbort(package.key.c_str(), "/");  // loads the package
  const AppPackage* loaded =
      PackageRegistry::Instance().FindOrLoad(package.key.c_str());
  if (loaded == nullptr) std::abort();
  package.store = &loaded->files;
  for (const std::string& name : package.names) {
    const Bytes* stored = FindFile(name, loaded->files, true);
    if (stored == nullptr) std::abort();
    package.bytes.emplace_back(stored->data(), stored->size());
  }
  return packages.emplace(entries, std::move(package)).first->second;
}

void OpenUrlLookup(benchmark::State& state, int entries) {
  const LookupPackage& package = PackageOf(entries);
  std::size_t next = 0;
  for (auto _ : state) {
    RequestOrAbort(package.key.c_str(),
                   package.paths.data() + package.starts[next]);
    if (++next == package.starts.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// What a request for a stored file does to the host's buffer, and no more:
// allocated, filled from the stored bytes, released.
void HostCopy(benchmark::State& state, int entries) {
  const LookupPackage& package = PackageOf(entries);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::span<const std::uint8_t> bytes = package.bytes[next];
    void* buffer = std::malloc(bytes.size());
    if (buffer == nullptr) std::abort();
    std::memcpy(buffer, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
    std::free(buffer);
    if (++next == package.bytes.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// The loaded package's store alone, hashed against ordered, with the same
// walk: what the index saves, without the rest of a request around it.
void StoreLookup(benchmark::State& state, int entries, bool hashed) {
  const LookupPackage& package = PackageOf(entries);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& name = package.names[next];
    benchmark::DoNotOptimize(hashed ? package.store->FindEntry(name)
                                    : package.store->FindEntryOrdered(name));
    if (++next == package.names.size()) next = 0;
  }
}

std::string NameOf(const char* benchmark, int entries, int round) {
  return std::string(benchmark) + "/entries:" + std::to_string(entries) +
         "/round:" + std::to_string(round);
}

// The name the reporter knows a run by.
std::string RunName(const char* benchmark, int entries, int round) {
  return NameOf(benchmark, entries, round) + "/real_time";
}

template <typename Function>
void Register(const char* benchmark, int entries, int round, Function run) {
  benchmark::RegisterBenchmark(NameOf(benchmark, entries, round).c_str(),
                               [run, entries](benchmark::State& state) {
                                 run(state, entries);
                               })
      ->UseRealTime();
}

std::vector<Ratio> RegisterRounds() {
  std::vector<Ratio> ratios;
  for (int round = 1; round <= kRounds; ++round) {
    for (int entries : {kSmallStore, kLargeStore}) {
      Register("BM_OpenUrlLookup", entries, round, OpenUrlLookup);
      Register("BM_HostCopy", entries, round, HostCopy);
    }
    for (int entries : {kSmallStore, kLargeStore}) {
      Register("BM_StoreLookupHashed", entries, round,
               [](benchmark::State& state, int n) {
                 StoreLookup(state, n, true);
               });
    }
    for (int entries : {kSmallStore, kLargeStore}) {
      Register("BM_StoreLookupOrdered", entries, round,
               [](benchmark::State& state, int n) {
                 StoreLookup(state, n, false);
               });
    }
    Ratio beyond_copy;
    beyond_copy.measured = RunName("BM_OpenUrlLookup", kLargeStore, round);
    beyond_copy.reference = RunName("BM_OpenUrlLookup", kSmallStore, round);
    beyond_copy.limit = 1.5;
    beyond_copy.measured_base = RunName("BM_HostCopy", kLargeStore, round);
    beyond_copy.reference_base = RunName("BM_HostCopy", kSmallStore, round);
    ratios.push_back(beyond_copy);
    for (const char* benchmark : {"BM_OpenUrlLookup", "BM_HostCopy",
                                  "BM_StoreLookupHashed",
                                  "BM_StoreLookupOrdered"}) {
      Ratio raw;
      raw.measured = RunName(benchmark, kLargeStore, round);
      raw.reference = RunName(benchmark, kSmallStore, round);
      ratios.push_back(raw);
    }
  }
  return ratios;
}

}  // namespace
}  // namespace qvapkg::bench

int main(int argc, char** argv) {
  qvapkg::bench::UseTemporaryAppDataFolder();
  // Both packages loaded before any run, the small one first, so that every
  // run finds the same memory.
  qvapkg::bench::PackageOf(qvapkg::bench::kSmallStore);
  qvapkg::bench::PackageOf(qvapkg::bench::kLargeStore);
  const std::vector<qvapkg::bench::Ratio> ratios =
      qvapkg::bench::RegisterRounds();
  return qvapkg::bench::RunWithRatios(argc, argv, ratios);
}
