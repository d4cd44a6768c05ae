// A view page request for a package whose page-frame script is 4 MB, against
// one memcpy of 4 MB.  The frame is copied once, into the page, and the
// fills run on the small template, so the page should cost little more than
// the copy.
//
// The reference copies between buffers that stay mapped, so the request runs
// with a heap that keeps freed memory too: otherwise glibc hands the 4 MB
// buffers back to the kernel after every request, and the figure measures
// the kernel zeroing fresh pages (several microseconds a page in some
// sandboxes) instead of the page builder.  BM_ViewPageRequestFreshPages, run
// first with the default settings, shows that cost.
#include <benchmark/benchmark.h>

#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <random>
#include <string>

#include "router/router.h"
#include "support/ratio_reporter.h"

namespace qvapkg::bench {
namespace {

constexpr std::size_t kFrameBytes = 4u << 20;

// Compiled-looking script text: identifiers with underscores, braces and
// brackets, the bytes that the fills' searches stop at most often.
std::string MakePageFrameScript() {
  static constexpr const char* kPieces[] = {
      "function __e(a){return a&&a.__esModule?a:{default:a}}\n",
      "var _n=__e(require(\"./x.js\"));",
      "_n.__route__={path:\"pages/a\"};",
      "if(_.isObject(o)){o[\"_k\"]=[1,2,{v:3}]}",
      "window.__cfg__=window.__cfg__||{};\n",
  };
  std::mt19937 random(11);
  std::string script;
  script.reserve(kFrameBytes + 64);
  while (script.size() < kFrameBytes) {
    script += kPieces[random() % std::size(kPieces)];
  }
  script.resize(kFrameBytes);
  return script;
}

struct ViewPackage {
  FileStore files;
  Json::Value config;
};

ViewPackage MakeViewPackage() {
  ViewPackage package;
  const std::string frame = MakePageFrameScript();
  package.files["/page-frame.qvjs"] = Bytes(frame.begin(), frame.end());
  const std::string page =
      "<view>index</view><script>document.head.appendChild(x);</script>";
  package.files["/pages/index/index.html"] = Bytes(page.begin(), page.end());
  package.config["pages"].append("pages/index/index");
  return package;
}

// The page frame is examined once, as a load does.
void RequestViewPage(benchmark::State& state) {
  ViewPackage package = MakeViewPackage();
  const PageFrameFacts frame = ExaminePageFrame(package.files);
  for (auto _ : state) {
    ResponseBody body;
    std::string mime = "text/html";
    std::int32_t status = 0;
    benchmark::DoNotOptimize(RouteRequest("/app/pages/index/index.qvml", body,
                                          mime, status, package.files,
                                          package.config, &frame));
    benchmark::DoNotOptimize(body.bytes().data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

// Runs first, while the allocator still has its default settings.
void BM_ViewPageRequestFreshPages(benchmark::State& state) {
  RequestViewPage(state);
}
BENCHMARK(BM_ViewPageRequestFreshPages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ViewPageRequest(benchmark::State& state) {
#if defined(__GLIBC__)
  // Keep freed memory in the heap from here on (see the top of the file).
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  RequestViewPage(state);
}
BENCHMARK(BM_ViewPageRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memcpy4MB(benchmark::State& state) {
  const std::string source = MakePageFrameScript();
  std::string target(kFrameBytes, '\0');
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kFrameBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_Memcpy4MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qvapkg::bench

int main(int argc, char** argv) {
  return qvapkg::bench::RunWithRatios(
      argc, argv,
      {{"BM_ViewPageRequest/real_time", "BM_Memcpy4MB/real_time", 3},
       {"BM_ViewPageRequestFreshPages/real_time", "BM_Memcpy4MB/real_time",
        0}});
}
