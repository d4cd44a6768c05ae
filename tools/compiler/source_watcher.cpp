#include "compiler/source_watcher.h"

#include <utility>

#include "compiler/build_command.h"

namespace qvapkg::compiler {

SourceWatcher::SourceWatcher(std::filesystem::path source)
    : source_(std::move(source)) {}

WatchOutcome SourceWatcher::Poll() {
  WatchOutcome outcome;
  SourceFingerprint now = TakeSourceFingerprint(source_);
  if (built_once_ && now == last_) return outcome;
  built_once_ = true;
  // Take the fingerprint before reading, so that a save during the build
  // shows as a change at the next poll.
  last_ = std::move(now);
  if (BuildFromFolder(source_, outcome.entries, outcome.messages)) {
    outcome.kind = WatchOutcome::Kind::kBuilt;
  } else {
    outcome.kind = WatchOutcome::Kind::kFailed;
  }
  return outcome;
}

}  // namespace qvapkg::compiler
