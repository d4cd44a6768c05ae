#include <sys/resource.h>

#include "platform/open_file_limit.h"

namespace qvapkg::tool {

void RaiseOpenFileLimit() {
  // With no hard limit, a generous one still bounds what a flood can take.
  constexpr rlim_t kUnlimitedCap = 65536;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kUnlimitedCap : limit.rlim_max;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace qvapkg::tool
