/*
 * Threads draw slot numbers from one counter shared by all locks; the 33rd shares slot 0 with the
 * first.
 */
#include "base/read_mostly_lock.h"

#include <atomic>

namespace qvapkg {

std::size_t ReadMostlyLock::ThreadSlot() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t slot =
      next.fetch_add(1, std::memory_order_relaxed) % kSlots;
  return slot;
}

bool ReadMostlyLock::try_lock() {
  for (std::size_t i = 0; i < kSlots; ++i) {
    // On failure gives back slots i - 1 down to 0, so none stays held.
    if (!slots_[i].lock.try_lock()) {
      while (i > 0) slots_[--i].lock.unlock();
      return false;
    }
  }
  return true;
}

}  // namespace qvapkg
