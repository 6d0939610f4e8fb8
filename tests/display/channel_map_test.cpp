/*
 * Checks the two tables that turn a colour byte into a display level, one for each curve handed to
 * BuildChannelMap. ExpectRows compares chosen values with their levels and then walks the whole
 * table, so the entries between the listed ones are at least held to rising order. The rows at 116
 * and 117 pin the jump in both tables: 62 to 64 and 179 to 183.
 */
#include "display/channel_map.h"

#include <gtest/gtest.h>

namespace q2 {
namespace {

struct Row {
  int value;
  int level;
};

void ExpectRows(const std::array<uint8_t, 256>& map, std::initializer_list<Row> rows) {
  for (const Row& r : rows) EXPECT_EQ(map[r.value], r.level) << "value " << r.value;
  // Equal neighbours are allowed: the fake truecolour table spreads 256 values over levels 0 to
  // 84, so some must repeat.
  for (int i = 1; i < 256; ++i) EXPECT_GE(map[i], map[i - 1]) << "falls at " << i;
}

// Level 84 is the top because each channel has 85 palette entries. Levels up to 63 are the pure
// colour and higher ones mix in white.
TEST(ChannelMapTest, FakeTruecolorLevelsRiseThroughTheRampThenTowardsWhite) {
  ExpectRows(BuildChannelMap(kFakeTruecolorCurve), {{0, 0},
                                                    {1, 2},
                                                    {2, 3},
                                                    {10, 11},
                                                    {32, 25},
                                                    {64, 41},
                                                    {100, 56},
                                                    {116, 62},
                                                    {117, 64},
                                                    {128, 68},
                                                    {160, 74},
                                                    {192, 77},
                                                    {224, 81},
                                                    {254, 83},
                                                    {255, 84}});
}

// Packing cuts these levels to 5 or 6 bits: value 116 gives 179, which becomes 22 of 31 or 44 of
// 63.
TEST(ChannelMapTest, HiColorLevelsSpanTheWholeByte) {
  ExpectRows(BuildChannelMap(kHiColorCurve), {{0, 0},
                                              {1, 6},
                                              {2, 10},
                                              {10, 32},
                                              {32, 72},
                                              {64, 118},
                                              {100, 161},
                                              {116, 179},
                                              {117, 183},
                                              {128, 199},
                                              {160, 219},
                                              {192, 233},
                                              {224, 244},
                                              {254, 254},
                                              {255, 255}});
}

}  // namespace
}  // namespace q2
