// The cost of a package's first request (read, parse, store) against reading
// the same file and copying it once more, and of serving a stored file
// against two copies of it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "package/app_package.h"
#include "interface/host_interface.h"
#include "interface/package_path.h"
#include "platform/platform.h"
#include "support/heap_counter.h"
#include "support/ratio_reporter.h"

namespace qvapkg::bench {
namespace {

constexpr std::size_t kEntries = 4000;
constexpr std::size_t kPackageBytes = 32u << 20;
constexpr std::size_t kStoredFileBytes = 100u << 10;

void PutBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>(value >> shift));
  }
}

// 4,000 entries whose contents add up to 32 MB, and one 100 KB file.
std::string MakePackage() {
  std::vector<std::pair<std::string, std::size_t>> entries;
  const std::size_t each = (kPackageBytes - kStoredFileBytes) / kEntries;
  for (std::size_t i = 0; i < kEntries - 1; ++i) {
    entries.emplace_back("/pages/p" + std::to_string(i) + "/index.js", each);
  }
  entries.emplace_back("/stored.js", kStoredFileBytes);
  std::string index;
  std::size_t offset = 18;
  for (const auto& [name, size] : entries) offset += 12 + name.size();
  for (const auto& [name, size] : entries) {
    PutBigEndian32(index, static_cast<std::uint32_t>(name.size()));
    index += name;
    PutBigEndian32(index, static_cast<std::uint32_t>(offset));
    PutBigEndian32(index, static_cast<std::uint32_t>(size));
    offset += size;
  }
  std::string package;
  package.push_back(static_cast<char>(0xBE));
  PutBigEndian32(package, 1);
  PutBigEndian32(package, static_cast<std::uint32_t>(index.size()));
  PutBigEndian32(package, static_cast<std::uint32_t>(offset - 18 - index.size()));
  package.push_back(static_cast<char>(0xED));
  PutBigEndian32(package, static_cast<std::uint32_t>(entries.size()));
  package += index;
  std::mt19937 random(7);
  std::string contents(offset - package.size(), '\0');
  for (char& c : contents) c = static_cast<char>('a' + random() % 26);
  package += contents;
  return package;
}

// The package file, written once into the library's package directory.
const std::string& PackageKey() {
  static const std::string key = [] {
    const std::string directory = NativePackageDirectory();
    std::filesystem::create_directories(directory);
    std::ofstream(directory + "bench-32mb", std::ios::binary) << MakePackage();
    return std::string("bench-32mb");
  }();
  return key;
}

const std::string& PackagePath() {
  static const std::string path = ResolvePackagePath(PackageKey().c_str());
  return path;
}

void BM_FirstRequestLoad(benchmark::State& state) {
  const std::string& path = PackagePath();
  double peak_ratio = 0;
  for (auto _ : state) {
    auto package = std::make_unique<AppPackage>();
    ResetHeapPeak();
    const std::size_t before = HeapInUse();
    benchmark::DoNotOptimize(package->Load(PackageKey(), path));
    peak_ratio = static_cast<double>(HeapPeak() - before) / kPackageBytes;
    state.PauseTiming();
    package.reset();
    state.ResumeTiming();
  }
  state.counters["peak_x_package"] = peak_ratio;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(BM_FirstRequestLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndCopyOnce(benchmark::State& state) {
  const std::string& path = PackagePath();
  for (auto _ : state) {
    Bytes content;
    platform::ReadWholeFile(path, content);
    Bytes copy(content.size());
    std::memcpy(copy.data(), content.data(), content.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(BM_ReadAndCopyOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenUrlStoredFile(benchmark::State& state) {
  const std::string& key = PackageKey();
  for (auto _ : state) {
    std::uint8_t* data = nullptr;
    std::int32_t len = 0;
    char* mime = nullptr;
    std::int32_t mime_len = 0;
    std::int32_t status = 0;
    OpenUrl(key.c_str(), "/stored.js", nullptr, &data, &len, &mime, &mime_len,
            &status);
    benchmark::DoNotOptimize(data);
    FreeApkData(data);
    FreeApkData(mime);
  }
}
BENCHMARK(BM_OpenUrlStoredFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TwoCopiesOfTheFile(benchmark::State& state) {
  const std::vector<std::uint8_t> source(kStoredFileBytes, 'x');
  for (auto _ : state) {
    std::vector<std::uint8_t> first(kStoredFileBytes);
    std::memcpy(first.data(), source.data(), kStoredFileBytes);
    void* second = std::malloc(kStoredFileBytes);
    std::memcpy(second, first.data(), kStoredFileBytes);
    benchmark::DoNotOptimize(second);
    std::free(second);
  }
}
BENCHMARK(BM_TwoCopiesOfTheFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace qvapkg::bench

int main(int argc, char** argv) {
  return qvapkg::bench::RunWithRatios(
      argc, argv,
      {{"BM_FirstRequestLoad/real_time", "BM_ReadAndCopyOnce/real_time", 1.5},
       {"BM_OpenUrlStoredFile/real_time", "BM_TwoCopiesOfTheFile/real_time",
        0}});
}
