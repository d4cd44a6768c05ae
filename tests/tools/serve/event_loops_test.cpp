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

// Places connections one at a time, as the acceptor does, and closes
// random ones meanwhile; after each step the loops in use are the fewest
// that hold the open connections at kConnectionsPerLoop each, at most one
// more, and no loop in use holds more than one connection above another.
TEST(EventLoopsTest, ConnectionsFillFewLoopsEvenly) {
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
      const std::size_t before = open.size();
      const std::size_t loop = loops.Next();
      ASSERT_LT(loop, count);
      ASSERT_LT(loop, before / EventLoops::kConnectionsPerLoop + 1);
      std::vector<std::size_t> held(count);
      for (const std::size_t other : open) ++held[other];
      const std::size_t used = std::min<std::size_t>(count, before / EventLoops::kConnectionsPerLoop + 1);
      ASSERT_EQ(held[loop], *std::min_element(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(used)));
      loops.Joined(loop);
      open.push_back(loop);
    }
  }
}

TEST(EventLoopsTest, EveryLoopIsUsedOnceConnectionsAreEnough) {
  constexpr unsigned kLoops = 6;
  EventLoops loops(kLoops);
  std::vector<std::size_t> held(kLoops);
  for (std::size_t i = 0; i < kLoops * EventLoops::kConnectionsPerLoop; ++i) {
    const std::size_t loop = loops.Next();
    loops.Joined(loop);
    ++held[loop];
  }
  EXPECT_EQ(held, std::vector<std::size_t>(kLoops, EventLoops::kConnectionsPerLoop));
}

}  // namespace
}  // namespace qvapkg::testing
