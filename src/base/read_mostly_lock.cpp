#include "base/read_mostly_lock.h"

namespace qvapkg {

// Every access below is sequentially consistent: a reader counts itself and
// then looks for writers, a writer announces itself and then looks for
// readers, so of a reader and a writer that arrive together at least one
// sees the other.
std::size_t ReadMostlyLock::ThreadSlot() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t slot = next.fetch_add(1) % kSlots;
  return slot;
}

void ReadMostlyLock::lock_shared() {
  Slot& slot = slots_[ThreadSlot()];
  for (;;) {
    slot.readers.fetch_add(1);
    if (writers_.load() == 0) return;
    // A writer is announced: step back out of its way and wait for it.
    if (slot.readers.fetch_sub(1) == 1) slot.readers.notify_all();
    for (std::uint32_t writers = writers_.load(); writers != 0;
         writers = writers_.load()) {
      writers_.wait(writers);
    }
  }
}

void ReadMostlyLock::unlock_shared() {
  Slot& slot = slots_[ThreadSlot()];
  if (slot.readers.fetch_sub(1) == 1 && writers_.load() != 0) {
    slot.readers.notify_all();
  }
}

void ReadMostlyLock::lock() {
  writers_.fetch_add(1);
  writing_.lock();
  for (Slot& slot : slots_) {
    for (std::uint32_t readers = slot.readers.load(); readers != 0;
         readers = slot.readers.load()) {
      slot.readers.wait(readers);
    }
  }
}

void ReadMostlyLock::unlock() {
  writing_.unlock();
  if (writers_.fetch_sub(1) == 1) writers_.notify_all();
}

}  // namespace qvapkg
