// Counts the bytes of the program's operator new allocations, so that a
// benchmark can report the peak memory of one operation.
#ifndef QVAPKG_BENCH_SUPPORT_HEAP_COUNTER_H_
#define QVAPKG_BENCH_SUPPORT_HEAP_COUNTER_H_

#include <cstddef>

namespace qvapkg::bench {

// Bytes allocated now, and the most since the last ResetHeapPeak.
std::size_t HeapInUse();
std::size_t HeapPeak();
void ResetHeapPeak();

}  // namespace qvapkg::bench

#endif  // QVAPKG_BENCH_SUPPORT_HEAP_COUNTER_H_
