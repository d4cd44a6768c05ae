// A reader-writer lock for data that many threads read at once and that is
// written rarely: each reading thread takes a lock of its own slot, so that
// readers on different cores never write to one shared cache line; a writer
// takes every slot.  Meets the SharedMutex requirements, so std::shared_lock
// and std::unique_lock work with it.
#ifndef QVAPKG_BASE_READ_MOSTLY_LOCK_H_
#define QVAPKG_BASE_READ_MOSTLY_LOCK_H_

#include <array>
#include <cstddef>
#include <shared_mutex>

namespace qvapkg {

class ReadMostlyLock {
 public:
  ReadMostlyLock() = default;
  ReadMostlyLock(const ReadMostlyLock&) = delete;
  ReadMostlyLock& operator=(const ReadMostlyLock&) = delete;

  void lock_shared() { slots_[ThreadSlot()].lock.lock_shared(); }
  bool try_lock_shared() { return slots_[ThreadSlot()].lock.try_lock_shared(); }
  void unlock_shared() { slots_[ThreadSlot()].lock.unlock_shared(); }

  // Always in slot order, so that two writers cannot deadlock.
  void lock() {
    for (Slot& slot : slots_) slot.lock.lock();
  }
  bool try_lock();
  void unlock() {
    for (Slot& slot : slots_) slot.lock.unlock();
  }

  static constexpr std::size_t kSlots = 32;

 private:
  struct alignas(64) Slot {
    std::shared_mutex lock;
  };

  // The calling thread's slot, fixed for the life of the thread, so that an
  // unlock_shared finds the slot of its lock_shared.  Threads take the slots
  // in turn.
  static std::size_t ThreadSlot();

  std::array<Slot, kSlots> slots_;
};

}  // namespace qvapkg

#endif  // QVAPKG_BASE_READ_MOSTLY_LOCK_H_
