// The event loops are as many as the CPUs the process may use: confined to
// fewer CPUs than the machine has, the count follows the confinement.
#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/usable_cpus.h"

namespace qvapkg::tool {
namespace {

TEST(UsableCpusTest, FollowsTheAffinityMask) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const unsigned all = UsableCpuCount();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, static_cast<unsigned>(CPU_COUNT(&allowed)));

  // This thread, confined to one of its CPUs, may use that one only.
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableCpuCount(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(UsableCpuCount(), all);
}

}  // namespace
}  // namespace qvapkg::tool
