// Where the time of a save goes under serve --watch, for whoever tunes it:
// with QVAPKG_TRACE_EDITS set in the environment, each step from the file's
// write to the tab's answer prints one line to standard error,
// "[edit] WALL_CLOCK_MS STEP", the time in milliseconds since the Unix epoch
// so that a browser's clock (performance.timeOrigin + performance.now())
// can be set beside it.  Without the variable nothing is printed.
#ifndef QVAPKG_TOOLS_UTIL_EDIT_TRACE_H_
#define QVAPKG_TOOLS_UTIL_EDIT_TRACE_H_

#include <chrono>
#include <string_view>

namespace qvapkg::tool {

inline constexpr const char* kTraceEditsVariable = "QVAPKG_TRACE_EDITS";

// Prints the step with the time now, when tracing is on; at, when given, is
// the step's own time on the steady clock, for a step that is traced after
// it happened.
void TraceEdit(std::string_view step,
               std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now());

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_UTIL_EDIT_TRACE_H_
