// CompileQvml on templates of 25,000 and 100,000 elements, side by side and
// nested as deep as the compiler allows, against reading a JSON text of the
// same size with jsoncpp.  A compiler linear in its input takes four times
// as long for four times the elements, and a small multiple of the reader.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>

#include <string>

#include "compiler/qvml_parser.h"
#include "support/ratio_reporter.h"

namespace qvapkg::bench {
namespace {

std::string Siblings(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "<view class=\"row\">{{item}}</view>\n";
  return text;
}

// Trees of the deepest allowed nesting, side by side.
std::string DeepTrees(int count) {
  const int depth = compiler::kMaxQvmlNesting;
  std::string tree;
  for (int i = 0; i < depth; ++i) tree += "<view>\n";
  for (int i = 0; i < depth; ++i) tree += "</view>";
  std::string text;
  for (int i = 0; i < count / depth; ++i) text += tree;
  return text;
}

void Compile(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    Json::Value tree;
    compiler::CompileErrors errors;
    if (!compiler::CompileQvml("bench.qvml", text, tree, errors)) {
      state.SkipWithError("the template does not compile");
      return;
    }
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_CompileSiblings(benchmark::State& state) {
  Compile(state, Siblings(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CompileSiblings)
    ->Arg(25000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CompileDeepTrees(benchmark::State& state) {
  Compile(state, DeepTrees(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CompileDeepTrees)
    ->Arg(25000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reference: a JSON list of as many objects, each about as long as one
// element of the sibling template.
void BM_ReadJsonOf100000Objects(benchmark::State& state) {
  std::string text = "[";
  for (int i = 0; i < 100000; ++i) {
    if (i > 0) text += ",";
    text += "{\"tag\":\"view\",\"text\":\"item\"}\n";
  }
  text += "]";
  for (auto _ : state) {
    Json::Value value;
    Json::Reader reader;
    if (!reader.parse(text, value)) {
      state.SkipWithError("the reference does not parse");
      return;
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadJsonOf100000Objects)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qvapkg::bench

int main(int argc, char** argv) {
  return qvapkg::bench::RunWithRatios(
      argc, argv,
      {{"BM_CompileSiblings/100000/real_time",
        "BM_CompileSiblings/25000/real_time", 0},
       {"BM_CompileDeepTrees/100000/real_time",
        "BM_CompileDeepTrees/25000/real_time", 0},
       {"BM_CompileSiblings/100000/real_time",
        "BM_ReadJsonOf100000Objects/real_time", 0},
       {"BM_CompileDeepTrees/100000/real_time",
        "BM_ReadJsonOf100000Objects/real_time", 0}});
}
