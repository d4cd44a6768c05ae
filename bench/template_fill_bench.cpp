// FillEveryTag on 1 MiB templates that a package could ship as its own page
// template, against one copy of 1 MiB.  Every loop over the tags of a name
// should cost a small multiple of the copy, whatever the template holds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>

#include "pages/template_engine.h"
#include "support/ratio_reporter.h"

namespace qvapkg::bench {
namespace {

constexpr std::size_t kTemplateBytes = 1u << 20;
constexpr std::string_view kName = "version";
constexpr std::string_view kValue = "1.0.0.0";

std::string Repeat(std::string_view piece) {
  std::string text;
  text.reserve(kTemplateBytes + piece.size());
  while (text.size() < kTemplateBytes) text += piece;
  return text;
}

void FillEvery(benchmark::State& state, const std::string& source) {
  for (auto _ : state) {
    std::string text = source;
    FillEveryTag(text, kName, kValue);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * source.size()));
}

// Keys without any "{{": each is stepped over.
void BM_FillEveryBareKeys(benchmark::State& state) {
  FillEvery(state, Repeat("_.version}}"));
}
BENCHMARK(BM_FillEveryBareKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

// Insertions side by side: each fill shortens the text.
void BM_FillEveryInsertions(benchmark::State& state) {
  FillEvery(state, Repeat("{{= _.version}}"));
}
BENCHMARK(BM_FillEveryInsertions)->Unit(benchmark::kMillisecond)->UseRealTime();

// Section openings without any "{{/}}": each is stepped over.
void BM_FillEveryUnterminatedSections(benchmark::State& state) {
  FillEvery(state, Repeat("{{if _.version}}"));
}
BENCHMARK(BM_FillEveryUnterminatedSections)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One opening whose head is half a MiB of spaces, then bare keys: each key
// is read as the end of that malformed head.
void BM_FillEveryKeysBehindALongHead(benchmark::State& state) {
  std::string text = "{{" + std::string(kTemplateBytes / 2, ' ') + "x";
  text += Repeat("_.version}}").substr(0, kTemplateBytes / 2);
  FillEvery(state, text);
}
BENCHMARK(BM_FillEveryKeysBehindALongHead)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Copy1MB(benchmark::State& state) {
  const std::string source = Repeat("_.version}}");
  for (auto _ : state) {
    std::string text = source;
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_Copy1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qvapkg::bench

int main(int argc, char** argv) {
  return qvapkg::bench::RunWithRatios(
      argc, argv,
      {{"BM_FillEveryBareKeys/real_time", "BM_Copy1MB/real_time", 0},
       {"BM_FillEveryInsertions/real_time", "BM_Copy1MB/real_time", 0},
       {"BM_FillEveryUnterminatedSections/real_time", "BM_Copy1MB/real_time",
        0},
       {"BM_FillEveryKeysBehindALongHead/real_time", "BM_Copy1MB/real_time",
        0}});
}
