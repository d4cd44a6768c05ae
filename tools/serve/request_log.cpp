#include "serve/request_log.h"

#include <chrono>

namespace qvapkg::tool {
namespace {

// Lines reach the terminal within this time of their request; writing more
// often would only cost the answering threads.
constexpr std::chrono::milliseconds kWriteInterval{50};

}  // namespace

RequestLog::RequestLog(std::ostream& out, std::size_t writers)
    : out_(out), writers_(writers), pending_(std::make_unique<Pending[]>(writers)) {
  writer_ = std::thread([this] { WriteLoop(); });
}

RequestLog::~RequestLog() {
  Finish();
  std::string rest;
  WritePending(rest);
}

void RequestLog::Add(std::size_t writer, std::string_view line) {
  Pending& pending = pending_[writer];
  const std::lock_guard lock(pending.mutex);
  if (pending.text.size() + line.size() >= kMaxPendingBytes) {
    ++pending.dropped;
    return;
  }
  pending.text.append(line);
  pending.text.push_back('\n');
}

void RequestLog::Finish() {
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  finish_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void RequestLog::WriteLoop() {
  std::string text;
  for (;;) {
    bool last = false;
    {
      std::unique_lock lock(mutex_);
      last = finish_.wait_for(lock, kWriteInterval, [this] { return finishing_; });
    }
    WritePending(text);
    if (last) return;
  }
}

void RequestLog::WritePending(std::string& text) {
  for (std::size_t i = 0; i < writers_; ++i) {
    std::size_t dropped = 0;
    {
      Pending& pending = pending_[i];
      const std::lock_guard lock(pending.mutex);
      // The writer's buffer goes out; the emptied one, with its capacity,
      // takes its next lines.
      text.swap(pending.text);
      std::swap(dropped, pending.dropped);
    }
    if (dropped > 0) {
      text += "qvapkg serve: " + std::to_string(dropped) +
              " requests were not logged while the log's output was slow\n";
    }
    if (text.empty()) continue;
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  }
  out_.flush();
}

}  // namespace qvapkg::tool
