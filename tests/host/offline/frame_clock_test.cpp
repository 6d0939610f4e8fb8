/*
 * Checks that FrameStartClock rounds a frame's start down to a whole clock.
 */
#include "host/offline/frame_clock.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(FrameClock, FrameStartsAreExactFractionsOfTheMachineClock) {
  const struct {
    uint64_t frame;
    uint32_t fps;
    uint64_t clocks;
  } cases[] = {
      {0, 60, 0},
      {1, 60, 19886},     // 1193182 / 60 = 19886.37
      {3, 60, 59659},     // not 3 * 19886: no drift
      {60, 60, 1193182},  // one second exactly
      {70 * 3600, 70, 1193182ull * 3600},
      {1, 1, 1193182},
      {7, 1000, 8352},  // 8352.274
  };
  // The 70 fps case is one hour in: 252000 * 1193182 exceeds 32 bits, yet the result must be
  // exact.
  for (const auto& c : cases) {
    EXPECT_EQ(FrameStartClock(c.frame, c.fps), c.clocks) << c.frame << " at " << c.fps;
  }
}

}  // namespace
}  // namespace host
