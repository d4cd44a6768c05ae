// New connections fill a few event loops before the next takes any, and
// every loop is in use once there are connections enough for all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "serve/event_loops.h"

namespace qvapkg::testing {
namespace {

using tool::EventLoops;

TEST(EventLoopsTest, LoopsInUseGrowWithTheSquareRootOfTheConnections) {
  struct Case {
    std::size_t open;
    std::size_t loops;
    std::size_t used;
  };
  const Case cases[] = {
      {0, 1, 1},   {1000, 1, 1}, {0, 15, 1},   {3, 15, 2},    {4, 15, 3},   {15, 15, 4},
      {16, 15, 5}, {63, 15, 8},  {64, 15, 9},  {195, 15, 14}, {196, 15, 15}, {100000, 15, 15},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(EventLoops::LoopsInUse(test.open, test.loops), test.used)
        << test.open << " connections, " << test.loops << " loops";
  }
}

// Places connections one at a time, as the acceptor does, and closes
// random ones meanwhile: each goes to the emptiest of the loops in use.
TEST(EventLoopsTest, ANewConnectionGoesToTheEmptiestLoopInUse) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (const unsigned count : {1u, 2u, 5u, 16u}) {
    SCOPED_TRACE("loops " + std::to_string(count));
    EventLoops loops(count);
    std::vector<std::size_t> open;  // the loop of each open connection
    for (int step = 0; step < 2000; ++step) {
      if (!open.empty() && random() % 3 == 0) {
        const std::size_t which = random() % open.size();
        loops.Left(open[which]);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(which));
        continue;
      }
      std::vector<std::size_t> held(count);
      for (const std::size_t other : open) ++held[other];
      const auto used =
          static_cast<std::ptrdiff_t>(EventLoops::LoopsInUse(open.size(), count));
      const std::size_t loop = loops.Next();
      ASSERT_LT(static_cast<std::ptrdiff_t>(loop), used);
      ASSERT_EQ(held[loop], *std::min_element(held.begin(), held.begin() + used));
      loops.Joined(loop);
      open.push_back(loop);
    }
  }
}

TEST(EventLoopsTest, EveryLoopHoldsItsShareOnceConnectionsAreMany) {
  constexpr unsigned kLoops = 6;
  EventLoops loops(kLoops);
  std::vector<std::size_t> held(kLoops);
  for (int i = 0; i < 100; ++i) {
    const std::size_t loop = loops.Next();
    loops.Joined(loop);
    ++held[loop];
  }
  const auto [fewest, most] = std::minmax_element(held.begin(), held.end());
  EXPECT_LE(*most - *fewest, 1u);
}

}  // namespace
}  // namespace qvapkg::testing
