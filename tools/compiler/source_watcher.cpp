#include "compiler/source_watcher.h"

#include <utility>

#include "compiler/build_command.h"

namespace qvapkg::compiler {

SourceWatcher::SourceWatcher(std::filesystem::path source,
                             std::vector<std::filesystem::path> leave_out)
    : source_(std::move(source)), leave_out_(std::move(leave_out)) {}

WatchOutcome SourceWatcher::Poll() {
  WatchOutcome outcome;
  SourceFingerprint now = TakeSourceFingerprint(source_, leave_out_);
  if (built_once_ && now == last_) return outcome;
  built_once_ = true;
  // Take the fingerprint before reading, so that a save during the build
  // shows as a change at the next poll.
  last_ = std::move(now);
  if (BuildFromFolder(source_, outcome.entries, outcome.messages, leave_out_)) {
    outcome.kind = WatchOutcome::Kind::kBuilt;
  } else {
    outcome.kind = WatchOutcome::Kind::kFailed;
  }
  return outcome;
}

}  // namespace qvapkg::compiler
