/*
 * Tests arithmetic on pixels packed in 32-bit words: colour ramps that step a 16-bit accumulator
 * per channel, the plain addition that brightens a pixel by a ramp entry, and the dword fill. The
 * colours sit in bytes 1 to 3, red lowest, and byte 0 is kept apart from them. Ramps are read back
 * through Entry, while the other tests look at raw bytes and so also fix the little-endian layout.
 */
#include "display/frame_buffer.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace q2 {
namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb Entry(const Intro& intro, int j) {
  const uint32_t e = intro.display.ColorRamp[j];
  return {static_cast<int>((e >> 8) & 0xFF), static_cast<int>((e >> 16) & 0xFF),
          static_cast<int>(e >> 24)};
}

// One ramp call and what it must leave behind: r, g and b are the slopes added per entry, and
// entries lists just the indices worth checking.
struct RampCase {
  bool upper;
  int16_t r, g, b;
  bool result;
  std::vector<std::pair<int, Rgb>> entries;
};

void PrintTo(const RampCase& c, std::ostream* os) {
  *os << (c.upper ? "SetRampUpper(" : "SetRampLinear(") << c.r << ", " << c.g << ", " << c.b << ")";
}

class Ramps : public ::testing::TestWithParam<RampCase> {};

TEST_P(Ramps, FollowTheAccumulatorRule) {
  testing::TestMachine m;
  const RampCase& c = GetParam();
  const bool result =
      c.upper ? SetRampUpper(m.intro, c.r, c.g, c.b) : SetRampLinear(m.intro, c.r, c.g, c.b);
  EXPECT_EQ(result, c.result);
  for (const auto& [j, rgb] : c.entries) EXPECT_EQ(Entry(m.intro, j), rgb) << "entry " << j;
  // Entries are added to whole pixel words, so a nonzero byte 0 would change the pixel's spare
  // byte.
  for (uint32_t e : m.intro.display.ColorRamp) EXPECT_EQ(e & 0xFF, 0u);  // byte 0 stays 0
}

// Linear entry j is j times the slope modulo 65536, divided by 256: slope 12 gives 3060 / 256 = 11
// at 255, and slope -1 gives 65281 / 256 = 255. The upper ramp counts from 128, so slope 3 first
// reaches 1 at 214, where 86 x 3 = 258. That call still returns false, so the result does not tell
// whether the ramp is all zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ramps,
    ::testing::Values(
        RampCase{false, 0, 0, 0, false, {{0, {0, 0, 0}}, {255, {0, 0, 0}}}},
        RampCase{false, 12, 6, 24, true, {{255, {11, 5, 23}}, {128, {6, 3, 12}}, {0, {0, 0, 0}}}},
        RampCase{false, 1, 1, 1, false, {{255, {0, 0, 0}}}},
        RampCase{false, 2, 0, 0, true, {{128, {1, 0, 0}}, {255, {1, 0, 0}}}},
        // A slope of 300 wraps its 16-bit accumulator: entry 255 = (255*300 mod 65536) div 256.
        RampCase{false,
                 300,
                 -1,
                 256,
                 true,
                 {{255, {(255 * 300 % 65536) / 256, 255, 255}}, {1, {1, 255, 1}}}},
        RampCase{true,
                 3,
                 3,
                 3,
                 false,
                 {{127, {0, 0, 0}}, {213, {0, 0, 0}}, {214, {1, 1, 1}}, {255, {1, 1, 1}}}},
        RampCase{true, 4, 0, 0, true, {{192, {1, 0, 0}}, {128, {0, 0, 0}}}}));

TEST(Ramps, UpperClearsALowerHalfLeftByALinearRamp) {
  testing::TestMachine m;
  // This leaves 127 x 200 / 256 = 99 at entry 127, so the lower half is zero afterwards only if
  // SetRampUpper clears it.
  SetRampLinear(m.intro, 200, 200, 200);
  SetRampUpper(m.intro, 1, 1, 1);
  for (int j = 0; j < 128; ++j) EXPECT_EQ(m.intro.display.ColorRamp[j], 0u) << j;
}

TEST(PixelAddition, CarriesFromChannelToChannel) {
  // Red 250 plus a ramp entry with red 10: red 4 and one more green; a blue overflow is lost.
  uint8_t block[4] = {0, 250, 7, 255};
  const uint32_t ramp_entry = (10u << 8) | (1u << 24);
  StorePixel(block, 0, LoadPixel(block, 0) + ramp_entry);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1], 4);
  EXPECT_EQ(block[2], 8);
  EXPECT_EQ(block[3], 0);
}

TEST(FillDwords, WritesCountWordsAndNothingElse) {
  // The eight extra bytes are a guard: a full fill of 0x4000 dwords must end exactly at 65536.
  std::vector<uint8_t> block(65536 + 8, 0xEE);
  FillDwords(block.data(), 0, 0x11223344);
  EXPECT_EQ(block[0], 0xEE);
  FillDwords(block.data(), 3, 0x11223344);
  EXPECT_EQ(block[0], 0x44);
  EXPECT_EQ(block[11], 0x11);
  EXPECT_EQ(block[12], 0xEE);
  FillDwords(block.data(), 0x4000, kRayBufferClear);
  EXPECT_EQ(block[65532], 0x80);
  EXPECT_EQ(block[65535], 0x00);
  EXPECT_EQ(block[65536], 0xEE);
}

}  // namespace
}  // namespace q2
