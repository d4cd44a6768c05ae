#include "serve/request_log.h"

#include <chrono>

namespace qvapkg::tool {
namespace {

// Lines reach the terminal within this time of their request; writing more
// often would only cost the answering threads.
constexpr std::chrono::milliseconds kWriteInterval{50};

}  // namespace

RequestLog::RequestLog(std::ostream& out) : out_(out) {
  writer_ = std::thread([this] { WriteLoop(); });
}

RequestLog::~RequestLog() {
  Finish();
  std::string rest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rest.swap(pending_);
  }
  WriteOut(rest);
}

void RequestLog::Add(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.append(line);
  pending_.push_back('\n');
}

void RequestLog::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  added_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void RequestLog::WriteLoop() {
  std::string text;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    added_.wait_for(lock, kWriteInterval, [this] { return finishing_; });
    text.swap(pending_);
    const bool last = finishing_;
    lock.unlock();
    WriteOut(text);
    text.clear();
    if (last) return;
    lock.lock();
  }
}

void RequestLog::WriteOut(std::string& text) {
  if (text.empty()) return;
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.flush();
}

}  // namespace qvapkg::tool
