/*
 * Replaces the program's global new and delete with versions that count the requested bytes in use
 * and their highest value. Direct malloc calls and the size headers are not counted. For a peak
 * over a stretch of code, reset the peak first and read it afterwards.
 */
#include "support/heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace qvapkg::bench {
namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

// Each block carries its size in front, so delete can subtract it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = in_use.fetch_add(size) + size;
  std::size_t seen = peak.load();
  // A failed exchange reloads the peak into seen, so the loop ends once this total is stored or
  // another thread has stored one at least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return block + kHeader;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  in_use.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

std::size_t HeapInUse() { return in_use.load(); }
std::size_t HeapPeak() { return peak.load(); }
void ResetHeapPeak() { peak.store(in_use.load()); }

}  // namespace qvapkg::bench

void* operator new(std::size_t size) { return qvapkg::bench::Allocate(size); }
void* operator new[](std::size_t size) { return qvapkg::bench::Allocate(size); }
void operator delete(void* pointer) noexcept { qvapkg::bench::Release(pointer); }
void operator delete[](void* pointer) noexcept {
  qvapkg::bench::Release(pointer);
}
// The size passed in is not needed, as the block's header holds it.
void operator delete(void* pointer, std::size_t) noexcept {
  qvapkg::bench::Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  qvapkg::bench::Release(pointer);
}
