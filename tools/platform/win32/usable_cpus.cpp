/*
 * Counts the processors this process may use by the set bits of its affinity mask: 1011 in binary
 * gives 3.
 */
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

#include "platform/usable_cpus.h"

namespace qvapkg::tool {

unsigned UsableCpuCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
  }
  // hardware_concurrency may return 0 when it does not know.
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace qvapkg::tool
