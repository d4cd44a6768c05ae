/*
 * Numbers allocation attempts while counting is on, makes chosen ones return null, and tallies
 * what was handed out and given back. The replaced operators funnel into Allocate, AllocateAligned
 * and Release, which consult AttemptFails before asking for memory and record the outcome through
 * CountMade and CountReleased; the C functions use the same helpers. State lives in process-wide
 * atomics, so a run measures the allocations of all threads together. The order is Start,
 * optionally StopFailing, then StopCounting, which turns the tallies into a result.
 */
#include "failing_allocator.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__) && !defined(QVAPKG_SANITIZED_BUILD)
// __GLIBC__ is defined by the C library's own headers, so this test has to come after the
// includes.
#define QVAPKG_REPLACE_C_ALLOCATION 1
// glibc's own entry points, which the replacements below forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}
#endif

namespace qvapkg::testing {
namespace {

// These are constant-initialized, so allocations made before main already find counting off and
// pass straight through.
std::atomic<bool> counting{false};
std::atomic<bool> failing{false};
std::atomic<AllocationFailure> failure_mode{AllocationFailure::kNone};
std::atomic<std::size_t> failure_at{0};
std::atomic<std::size_t> attempts{0};
std::atomic<std::size_t> attempts_while_failing{0};
std::atomic<std::size_t> failures{0};
std::atomic<std::size_t> made{0};
std::atomic<std::size_t> released{0};

// Counts one allocation attempt; true when it is to fail.
bool AttemptFails() {
  // Attempts outside a counted stretch get no number, so the test framework's own allocations
  // before Start do not shift which one is the nth.
  if (!counting.load(std::memory_order_relaxed)) return false;
  const std::size_t number = ++attempts;
  if (!failing.load(std::memory_order_relaxed)) return false;
  const std::size_t n = failure_at.load(std::memory_order_relaxed);
  // With n = 3, kOnlyTheNth fails attempt 3 alone, while kFromTheNthOn fails 3, 4, 5 and so on.
  // Numbers start at 1 because the counter is incremented before it is read.
  const bool fails = failure_mode == AllocationFailure::kOnlyTheNth
                         ? number == n
                         : failure_mode == AllocationFailure::kFromTheNthOn &&
                               number >= n;
  if (fails) ++failures;
  return fails;
}

void CountMade(const void* pointer) {
  if (pointer != nullptr && counting.load(std::memory_order_relaxed)) ++made;
}

// Deleting or freeing null is legal and releases nothing; counting it would push released above
// made.
void CountReleased(const void* pointer) {
  if (pointer != nullptr && counting.load(std::memory_order_relaxed)) {
    ++released;
  }
}

#if defined(QVAPKG_REPLACE_C_ALLOCATION)
// Goes to glibc directly: std::malloc would land in the replacement below, and one operator new
// would count as two attempts.
void* RawAllocate(std::size_t size) { return __libc_malloc(size); }
void RawRelease(void* pointer) { __libc_free(pointer); }
#else
void* RawAllocate(std::size_t size) { return std::malloc(size); }
void RawRelease(void* pointer) { std::free(pointer); }
#endif

void* Allocate(std::size_t size) {
  if (AttemptFails()) return nullptr;
  // malloc(0) may return null, which the callers would take for running out of memory, so an empty
  // request gets one byte.
  void* pointer = RawAllocate(size == 0 ? 1 : size);
  CountMade(pointer);
  return pointer;
}

#if !defined(_WIN32)
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (AttemptFails()) return nullptr;
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  // For size 100 and alignment 64 the rounded size is 163 / 64 * 64 = 128; size 0 rounds to 0 and
  // is raised to one full alignment unit.
  void* pointer = std::aligned_alloc(align, rounded == 0 ? align : rounded);
  CountMade(pointer);
  return pointer;
}
#endif

void Release(void* pointer) {
  CountReleased(pointer);
  RawRelease(pointer);
}

}  // namespace

bool CAllocationFunctionsReplaced() {
#if defined(QVAPKG_REPLACE_C_ALLOCATION)
  return true;
#else
  return false;
#endif
}

void StartCountingAllocations(AllocationFailure mode, std::size_t n) {
  // Counting goes off before the reset and on again last, so the mode and n are in place before an
  // attempt is numbered.
  counting = false;
  attempts = 0;
  attempts_while_failing = 0;
  failures = 0;
  made = 0;
  released = 0;
  failure_mode = mode;
  failure_at = n;
  failing = mode != AllocationFailure::kNone;
  counting = true;
}

void StopFailingAllocations() {
  failing = false;
  // Taken in kNone mode too, so a run without failures can measure how many attempts there are to
  // fail. It stays 0 if this function is not called.
  attempts_while_failing = attempts.load();
}

AllocationCounts StopCountingAllocations() {
  counting = false;
  failing = false;
  AllocationCounts counts;
  counts.attempts = attempts;
  counts.attempts_while_failing = attempts_while_failing;
  counts.failures = failures;
  // The counters are unsigned, so made - released would wrap when more was released than made.
  // Made 5 and released 3 gives live 2; made 3 and released 5 gives released_older and live 0.
  counts.released_older = released > made;
  counts.live = counts.released_older ? 0 : made - released;
  return counts;
}

}  // namespace qvapkg::testing

using qvapkg::testing::Allocate;
using qvapkg::testing::Release;

// operator new and delete, every form.

void* operator new(std::size_t size) {
  void* pointer = Allocate(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
// Calls Allocate rather than the throwing form, since an exception leaving a noexcept function
// would end the program.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
#if !defined(_WIN32)
// The aligned forms; Windows pairs them with its own aligned release, so
// there they are left alone (the library allocates nothing over-aligned).
using qvapkg::testing::AllocateAligned;

void* operator new(std::size_t size, std::align_val_t alignment) {
  void* pointer = AllocateAligned(size, alignment);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
#endif

// Every form of delete can share Release, because free needs neither size nor alignment and also
// accepts blocks from aligned_alloc.
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}
#if !defined(_WIN32)
void operator delete(void* pointer, std::align_val_t) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, std::align_val_t,
                     const std::nothrow_t&) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, std::align_val_t,
                       const std::nothrow_t&) noexcept {
  Release(pointer);
}
#endif

#if defined(QVAPKG_REPLACE_C_ALLOCATION)
// The C allocation functions.  glibc calls these for its own allocations
// too, so they must not allocate themselves.

extern "C" void* malloc(std::size_t size) noexcept {
  if (qvapkg::testing::AttemptFails()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* pointer = __libc_malloc(size);
  qvapkg::testing::CountMade(pointer);
  return pointer;
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  if (qvapkg::testing::AttemptFails()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* pointer = __libc_calloc(count, size);
  qvapkg::testing::CountMade(pointer);
  return pointer;
}

extern "C" void* realloc(void* pointer, std::size_t size) noexcept {
  // malloc does the counting here; going on to the check below first would number the same request
  // twice.
  if (pointer == nullptr) return malloc(size);
  if (size == 0) {
    free(pointer);
    return nullptr;
  }
  if (qvapkg::testing::AttemptFails()) {
    errno = ENOMEM;
    return nullptr;  // the old block stays valid
  }
  // A resize is an attempt but counts as neither made nor released: one block goes in and one
  // comes out, even if it moves.
  return __libc_realloc(pointer, size);
}

extern "C" void free(void* pointer) noexcept {
  qvapkg::testing::CountReleased(pointer);
  __libc_free(pointer);
}
#endif
