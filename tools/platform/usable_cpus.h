// How many threads of work the process can run at once: a server sizes its
// event loops by this, not by the machine's cores, so that one confined to a
// few CPUs does not start loops that only take turns.
#ifndef QVAPKG_TOOLS_PLATFORM_USABLE_CPUS_H_
#define QVAPKG_TOOLS_PLATFORM_USABLE_CPUS_H_

namespace qvapkg::tool {

// The CPUs this process may run on (its affinity mask), fewer when a CPU
// quota gives it the time of fewer; at least 1.
unsigned UsableCpuCount();

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_USABLE_CPUS_H_
