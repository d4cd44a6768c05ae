#include "base/read_mostly_lock.h"

namespace qvapkg {

// Every atomic access below is sequentially consistent: a reader counts
// itself and then looks for writers, a writer announces itself and then
// looks for readers, so of a reader and a writer that arrive together at
// least one sees the other.
std::size_t ReadMostlyLock::ThreadSlot() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t slot = next.fetch_add(1) % kSlots;
  return slot;
}

bool ReadMostlyLock::NoReaders() const {
  for (const Slot& slot : slots_) {
    if (slot.readers.load() != 0) return false;
  }
  return true;
}

void ReadMostlyLock::WakeWaiters() {
  { std::lock_guard<std::mutex> hold(waiting_); }
  changed_.notify_all();
}

void ReadMostlyLock::lock_shared() {
  Slot& slot = slots_[ThreadSlot()];
  for (;;) {
    slot.readers.fetch_add(1);
    if (writers_.load() == 0) return;
    // A writer is announced: step back out of its way and wait for it.
    if (slot.readers.fetch_sub(1) == 1) WakeWaiters();
    std::unique_lock<std::mutex> hold(waiting_);
    changed_.wait(hold, [&] { return writers_.load() == 0; });
  }
}

void ReadMostlyLock::unlock_shared() {
  Slot& slot = slots_[ThreadSlot()];
  if (slot.readers.fetch_sub(1) == 1 && writers_.load() != 0) WakeWaiters();
}

void ReadMostlyLock::lock() {
  writers_.fetch_add(1);
  writing_.lock();
  std::unique_lock<std::mutex> hold(waiting_);
  changed_.wait(hold, [&] { return NoReaders(); });
}

void ReadMostlyLock::unlock() {
  writing_.unlock();
  if (writers_.fetch_sub(1) == 1) WakeWaiters();
}

}  // namespace qvapkg
