/*
 * Answers are stored by request string under one mutex, beside a byte count that grows until the
 * next generation. Keep locks twice: first to check the generation and reserve bytes and a file
 * range, then, once the body is copied, to publish the answer. Advance empties the store and
 * starts a new count and file, while answers already handed out live on through their shared
 * pointers.
 */
#include "serve/kept_answers.h"

#include <utility>

namespace qvapkg::tool {
namespace {

// What the map and the answer's own members take beside their texts.
constexpr std::size_t kBookkeepingBytes = 256;

std::filesystem::path FolderOrTemporary(std::filesystem::path folder) {
  if (!folder.empty()) return folder;
  std::error_code error;
  // The error_code overload does not throw; on failure the folder is an empty path.
  return std::filesystem::temp_directory_path(error);
}

}  // namespace

KeptAnswers::KeptAnswers(std::size_t max_bytes, std::filesystem::path folder)
    : max_bytes_(max_bytes), folder_(FolderOrTemporary(std::move(folder))) {}

std::string KeptAnswers::Request(std::string_view key, std::string_view path) {
  std::string request;
  request.reserve(key.size() + path.size());
  request += key;
  request += path;
  return request;
}

std::shared_ptr<const KeptAnswer> KeptAnswers::Find(const std::string& request) const {
  const std::lock_guard lock(mutex_);
  const auto found = answers_.find(request);
  return found == answers_.end() ? nullptr : found->second;
}

std::shared_ptr<const KeptAnswer> KeptAnswers::Keep(const std::string& request,
                                                    std::uint64_t generation, unsigned status,
                                                    std::string head, std::string_view body) {
  auto answer = std::make_shared<KeptAnswer>();
  answer->status = status;
  answer->head = std::move(head);
  answer->size = body.size();
  const std::size_t footprint =
      body.size() + answer->head.size() + 2 * request.size() + kBookkeepingBytes;
  {
    const std::lock_guard lock(mutex_);
    if (generation != generation_) return nullptr;
    if (const auto found = answers_.find(request); found != answers_.end()) return found->second;
    // Subtracting from the bound cannot wrap as a sum could: with a bound of 1000 and 900 taken, a
    // footprint of 300 exceeds the 100 left.
    if (footprint > max_bytes_ - std::min(bytes_, max_bytes_)) return nullptr;
    bytes_ += footprint;
    if (body.size() >= kFileBodySize && !no_file_) {
      if (file_ == nullptr) {
        file_ = KeptFile::Make(folder_);
        // A failed Make is remembered, so later large bodies go straight to memory until Advance
        // clears the flag.
        no_file_ = file_ == nullptr;
      }
      if (file_ != nullptr) {
        answer->file = file_;
        answer->offset = file_end_;
        file_end_ += body.size();
      }
    }
  }
  // The copy runs outside the lock: each answer has a range of its own.
  if (answer->file != nullptr && !answer->file->Write(answer->offset, body)) {
    // After a failed write the body goes to memory; its range in the file stays unused.
    answer->file.reset();
  }
  if (answer->file == nullptr) answer->body.assign(body);

  const std::lock_guard lock(mutex_);
  // A later build may have come meanwhile; the answer still goes out once.
  if (generation != generation_) return answer;
  // When two threads kept the same request, emplace leaves the first entry, and both return that
  // one.
  const auto [kept, inserted] = answers_.emplace(request, answer);
  return kept->second;
}

bool KeptAnswers::Advance(std::uint64_t generation) {
  const std::lock_guard lock(mutex_);
  if (generation <= generation_) return false;
  generation_ = generation;
  answers_.clear();
  bytes_ = 0;
  file_.reset();
  no_file_ = false;
  file_end_ = 0;
  return true;
}

}  // namespace qvapkg::tool
