#include "platform/child_process.h"

#include <algorithm>

namespace qvapkg::compiler {

bool ChildSession::Send(std::string_view line) {
  if (!running()) return false;
  std::string text(line);
  text += '\n';
  for (std::size_t sent = 0; sent < text.size();) {
    const std::size_t wrote = WriteSome(text.data() + sent, text.size() - sent);
    if (wrote == 0) return false;
    sent += wrote;
  }
  return true;
}

ChildSession::Answer ChildSession::ReadLine(std::chrono::milliseconds limit,
                                            std::size_t max_bytes, std::string& line) {
  if (!running()) return Answer::kEnded;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::size_t end = pending_.find('\n');
    // A line too long is refused whether or not its end has come yet: a
    // whole one may arrive in a single read.
    if (std::min(end, pending_.size()) > max_bytes) return Answer::kTooLong;
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return Answer::kLine;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Answer::kTimedOut;
    const Answer more = ReadMore(deadline);
    if (more != Answer::kLine) return more;
  }
}

}  // namespace qvapkg::compiler
