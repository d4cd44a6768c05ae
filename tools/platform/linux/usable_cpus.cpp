#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include "platform/usable_cpus.h"

namespace qvapkg::tool {
namespace {

unsigned AffinityCpus() {
  // The mask grows with the machine: past 1024 CPUs the fixed cpu_set_t is
  // too small and the call fails with EINVAL.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return static_cast<unsigned>(std::max(count, 1));
    if (errno != EINVAL) break;
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// CPUs' worth of time a quota of quota microseconds per period allows,
// rounded up; none for "max" or a malformed value.
unsigned QuotaCpus(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(std::max<std::int64_t>((quota + period - 1) / period, 1));
}

// The control group of this process in the unified hierarchy ("0::/path"),
// or in the v1 hierarchy of the cpu controller ("N:cpu,cpuacct:/path").
bool CgroupPath(bool unified, std::string& path) {
  std::ifstream cgroups("/proc/self/cgroup");
  for (std::string line; std::getline(cgroups, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    bool matches = unified && controllers.empty();
    if (!unified) {
      std::istringstream list(controllers);
      for (std::string name; std::getline(list, name, ',');) matches = matches || name == "cpu";
    }
    if (matches) {
      path = line.substr(second + 1);
      return true;
    }
  }
  return false;
}

// The smallest quota on the way from the process's group up to the root: a
// parent's quota limits every group below it.
unsigned CgroupQuotaCpus() {
  unsigned cpus = std::numeric_limits<unsigned>::max();
  std::string path;
  if (CgroupPath(true, path)) {
    for (;;) {
      std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
      std::string quota;
      std::int64_t period = 0;
      if (max >> quota >> period && quota != "max") {
        cpus = std::min(cpus, QuotaCpus(std::atoll(quota.c_str()), period));
      }
      if (path.empty() || path == "/") break;
      path = path.substr(0, path.rfind('/'));
    }
  }
  if (CgroupPath(false, path)) {
    for (const std::string root : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
      std::ifstream quota_file(root + path + "/cpu.cfs_quota_us");
      std::ifstream period_file(root + path + "/cpu.cfs_period_us");
      std::int64_t quota = 0;
      std::int64_t period = 0;
      if (quota_file >> quota && period_file >> period) {
        cpus = std::min(cpus, QuotaCpus(quota, period));
      }
    }
  }
  return cpus;
}

}  // namespace

unsigned UsableCpuCount() { return std::min(AffinityCpus(), CgroupQuotaCpus()); }

}  // namespace qvapkg::tool
