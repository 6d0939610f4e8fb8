/*
 * Checks that a time seeks to the start of the row that holds it, at 64 rows a second and 6 ticks
 * a row: 2.2 falls in row 140, which is order 2, row 12, tick 840.
 */
#include "host/run/scene_time.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(SceneTime, SeekLandsOnTheRowHoldingTheTime) {
  const struct {
    double t;
    uint16_t order, row;
    int32_t tick;
  } cases[] = {
      {0.0, 0, 0, 0},        {0.4, 0, 25, 150},  // 25.6 rows
      {2.2, 2, 12, 840},                         // inside the first title card
      {6.2, 6, 12, 2376},    {13.0, 13, 0, 4992},       {1.0 / 64, 0, 1, 6},
      {0.99999, 0, 63, 378}, {1000.0, 1000, 0, 384000},
  };
  for (const auto& c : cases) {
    const SeekPoint p = SeekPointFor(c.t);
    EXPECT_EQ(p.order, c.order) << c.t;
    EXPECT_EQ(p.row, c.row) << c.t;
    EXPECT_EQ(p.tick, c.tick) << c.t;
    EXPECT_LE(SceneClockOfTicks(p.tick), c.t) << "the seek never passes the asked time";
  }
}

}  // namespace
}  // namespace host
