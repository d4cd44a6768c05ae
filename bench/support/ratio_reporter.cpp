/*
 * Records the time per iteration of each benchmark while the run goes on, then prints ratios
 * worked out from those records. The reporter still passes every report on to the console, and its
 * two maps, one for real and one for CPU time, are read only after the run has ended. A pair with
 * an unrecorded name, such as one that a filter left out, gets no ratio.
 */
#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace qvapkg::bench {
namespace {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregate rows such as means or medians are left out, and the iteration check avoids a
      // division by zero. Repetitions share a name, so the last one stays.
      if (run.iterations > 0 && run.run_type == Run::RT_Iteration) {
        seconds_[run.benchmark_name()] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
        cpu_seconds_[run.benchmark_name()] =
            run.cpu_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& seconds(bool cpu) const {
    return cpu ? cpu_seconds_ : seconds_;
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpu_seconds_;
};

// Ends the ratio's line, with its limit when it has one.
void PrintLimit(const Ratio& ratio) {
  if (ratio.limit > 0) {
    std::printf(ratio.at_least ? " (must stay at or above %.2f)"
                               : " (must stay under %.2f)",
                ratio.limit);
  }
  std::printf("\n");
}

}  // namespace

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  // Takes the library's own flags out of argv, so whatever remains counts as unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const Ratio& ratio : ratios) {
    const auto& seconds = reporter.seconds(ratio.cpu_time);
    const auto measured = seconds.find(ratio.measured);
    const auto reference = seconds.find(ratio.reference);
    if (measured == seconds.end() || reference == seconds.end()) {
      continue;
    }
    if (ratio.cpu_time) std::printf("cpu ");
    if (!ratio.measured_base.empty()) {
      const auto measured_base = seconds.find(ratio.measured_base);
      const auto reference_base = seconds.find(ratio.reference_base);
      if (measured_base == seconds.end() || reference_base == seconds.end()) {
        continue;
      }
      // With 5 ms against 3 ms and both bases at 1 ms, the result is 4 / 2 = 2.00, while the raw
      // ratio is 1.67.
      const double beyond = measured->second - measured_base->second;
      const double reference_beyond =
          reference->second - reference_base->second;
      std::printf(
          "ratio beyond the base (%s - %s) / (%s - %s) = %.1f ns / %.1f ns "
          "= %.2f (raw %.2f)",
          ratio.measured.c_str(), ratio.measured_base.c_str(),
          ratio.reference.c_str(), ratio.reference_base.c_str(), beyond * 1e9,
          reference_beyond * 1e9, beyond / reference_beyond * ratio.scale,
          measured->second / reference->second * ratio.scale);
      PrintLimit(ratio);
      continue;
    }
    // A reference of 8 ms that covers four runs, with scale 4, turns a measured 3 ms into 3 / 8 *
    // 4 = 1.50.
    const double value = measured->second / reference->second * ratio.scale;
    if (ratio.scale != 1) {
      std::printf("ratio %s / %s x %.4g = %.2f", ratio.measured.c_str(),
                  ratio.reference.c_str(), ratio.scale, value);
    } else {
      std::printf("ratio %s / %s = %.2f", ratio.measured.c_str(),
                  ratio.reference.c_str(), value);
    }
    PrintLimit(ratio);
  }
  return 0;
}

}  // namespace qvapkg::bench
