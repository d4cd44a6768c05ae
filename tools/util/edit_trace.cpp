#include "util/edit_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qvapkg::tool {

void TraceEdit(std::string_view step, std::chrono::steady_clock::time_point at) {
  static const bool tracing = std::getenv(kTraceEditsVariable) != nullptr;
  if (!tracing) return;
  const auto since_epoch = std::chrono::duration<double, std::milli>(
      std::chrono::system_clock::now().time_since_epoch() -
      (std::chrono::steady_clock::now() - at));
  // One write per line, so that lines from two threads do not interleave.
  const std::string line = "[edit] " + std::to_string(since_epoch.count()) + " " +
                           std::string(step) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qvapkg::tool
