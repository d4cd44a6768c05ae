// A reader-writer lock for data that many threads read at once and that is
// written rarely, with writers preferred.
//
// Readers count themselves in one of kSlots counters (a thread keeps its
// slot for life), so that readers on different cores rarely write to one
// shared cache line; slots may be shared by any number of threads, and
// threads may come and go freely.
//
// What each side waits for:
//  - A writer announces itself first.  From then on no reader enters, so
//    the writer waits only for the readers already inside to leave and for
//    the writers announced before it to finish.  It cannot be starved by
//    readers, however many there are.
//  - A reader waits while any writer is announced or writing.  Readers are
//    held up only by writers, which the callers keep rare, so a reader's
//    wait is bounded by the writes announced ahead of it.
//
// What it guards: the package registry's table of records, written once
// per package when its load is recorded.  No request writes under it: a
// package's files are sealed at load, and the one write a request makes
// (a page's style cache entry) is published without a lock.
//
// Works with std::shared_lock and std::unique_lock.  Not recursive: a
// thread that holds it in either mode must not take it again.
#ifndef QVAPKG_BASE_READ_MOSTLY_LOCK_H_
#define QVAPKG_BASE_READ_MOSTLY_LOCK_H_

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qvapkg {

class ReadMostlyLock {
 public:
  ReadMostlyLock() = default;
  ReadMostlyLock(const ReadMostlyLock&) = delete;
  ReadMostlyLock& operator=(const ReadMostlyLock&) = delete;

  void lock_shared();
  void unlock_shared();

  void lock();
  void unlock();

  static constexpr std::size_t kSlots = 32;

 private:
  struct alignas(64) Slot {
    std::atomic<std::uint32_t> readers{0};
  };

  // The calling thread's slot, fixed for the life of the thread, so that an
  // unlock_shared finds the slot of its lock_shared.
  static std::size_t ThreadSlot();
  bool NoReaders() const;
  // Takes and drops waiting_ before waking, so that a thread that has just
  // found its condition false and is about to wait cannot miss the wake.
  void WakeWaiters();

  std::array<Slot, kSlots> slots_;
  // Writers announced or writing; readers stay out while it is not zero.
  alignas(64) std::atomic<std::uint32_t> writers_{0};
  // Lets one announced writer write at a time.
  std::mutex writing_;
  // Where readers wait for the writers to finish and a writer for the
  // readers inside to leave; only the slow paths touch them.
  std::mutex waiting_;
  std::condition_variable changed_;
};

}  // namespace qvapkg

#endif  // QVAPKG_BASE_READ_MOSTLY_LOCK_H_
