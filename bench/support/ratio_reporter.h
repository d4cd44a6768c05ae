// Runs the registered benchmarks and then prints, for each pair that a
// benchmark file names, the ratio of their mean real times per iteration.
#ifndef QVAPKG_BENCH_SUPPORT_RATIO_REPORTER_H_
#define QVAPKG_BENCH_SUPPORT_RATIO_REPORTER_H_

#include <string>
#include <vector>

namespace qvapkg::bench {

struct Ratio {
  std::string measured;   // benchmark name
  std::string reference;  // benchmark name
  double limit = 0;       // printed beside the ratio when > 0, not enforced
  // The limit is a floor rather than a ceiling: for a ratio of a reference
  // time to the measured one, where more is better.
  bool at_least = false;
  // Multiplies the ratio, for a reference that stands for several runs.
  double scale = 1;
  // Compares CPU time per iteration instead of real time: for threads on a
  // shared machine, whose wall time also counts the cores it did not get.
  bool cpu_time = false;
  // When named, these runs' times are taken off the measured and the
  // reference times before they are divided: for the cost of a request
  // beyond a part that a reference loop does alone.  The raw ratio and both
  // differences are printed too.
  std::string measured_base = {};
  std::string reference_base = {};
};

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

}  // namespace qvapkg::bench

#endif  // QVAPKG_BENCH_SUPPORT_RATIO_REPORTER_H_
