// What both output paths share: the fold towards the RayBuffer, the staleness
// ageing by block, and the brightness measure.
#include <gtest/gtest.h>

#include <cmath>

#include "display_fixture.h"

namespace q2::testing {
namespace {

class OutputPassTest : public ::testing::TestWithParam<DisplayPath> {
 protected:
  // Built anew for each test, so the buffers start clear and ImageEnergy starts at 1.
  DisplayFixture f{GetParam()};
};

TEST_P(OutputPassTest, BlackRayBufferHalvesEveryChannelAndKeepsTheSpareByte) {
  DrawTestPattern(f);
  // This must follow DrawTestPattern, whose SetFrame calls store 0 in the spare byte. Varied
  // values here reveal a fold that lets bits cross between the spare byte and red.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) f.Frame()[PixelOffset(x, y)] = static_cast<uint8_t>(x ^ y);
  f.Present();
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) {
      const Rgb was = TestPatternPixel(x, y);
      ASSERT_EQ(f.FrameAt(x, y),
                (Rgb{static_cast<uint8_t>(was[0] / 2), static_cast<uint8_t>(was[1] / 2),
                     static_cast<uint8_t>(was[2] / 2)}))
          << x << "," << y;
      ASSERT_EQ(f.Frame()[PixelOffset(x, y)], static_cast<uint8_t>(x ^ y));
    }
  }
  // The spare bytes after the image are not part of it.
  EXPECT_EQ(f.Frame()[64000], 0);
}

// The result is the sum halved and rounded down: 200 and 101 give 301 / 2 = 150. The pair 255 and
// 255 sums to 510, which a byte-wide addition would lose.
TEST_P(OutputPassTest, FoldMovesHalfwayTowardsTheRayBufferWithoutOverflow) {
  const struct {
    uint8_t frame, ray, expected;
  } cases[] = {{255, 255, 255}, {200, 101, 150}, {0, 255, 127},
               {1, 0, 0},       {255, 0, 127},   {7, 7, 7}};
  for (const auto& c : cases) {
    f.SetFrame(37, 51, {c.frame, c.frame, c.frame});
    // The multiplication copies the ray value into all three channels, and 0x80 is the staleness
    // in byte 0: 101 gives 0x65656580.
    StorePixel(f.Ray(), PixelOffset(37, 51), 0x80 | (uint32_t{c.ray} * 0x01010100u));
    f.Present();
    EXPECT_EQ(f.FrameAt(37, 51), (Rgb{c.expected, c.expected, c.expected}))
        << int{c.frame} << " towards " << int{c.ray};
  }
}

// Rounding down is what lets the fade reach black: 25 goes to 12, and the last 1 goes to 0 instead
// of sticking.
TEST_P(OutputPassTest, SuccessiveFramesFadeByHalves) {
  f.SetFrame(3, 3, {200, 0, 0});
  for (uint8_t expected : {100, 50, 25, 12, 6, 3, 1, 0}) {
    f.Present();
    EXPECT_EQ(f.FrameAt(3, 3)[0], expected);
  }
}

// The sum is held between 1 and 128. Staleness 128 plus 169 is 297, which would wrap to 41 in a
// byte, and 0 plus 0 still becomes 1.
TEST_P(OutputPassTest, StalenessRisesByTheBlockIncrementWithinOneTo128) {
  const struct {
    uint8_t start, increment, expected;
  } cases[] = {{128, 0, 128}, {128, 10, 128}, {128, 169, 128}, {100, 20, 120},
               {0, 0, 1},     {0, 255, 128},  {1, 0, 1},       {127, 1, 128}};
  for (const auto& c : cases) {
    // Pixel (77, 50) lies in this block, as 50 / 8 = 6 and 77 / 8 = 9.
    f.SetBlockIncrement(6, 9, c.increment);
    f.Ray()[PixelOffset(77, 50)] = c.start;
    f.Present();
    EXPECT_EQ(f.Ray()[PixelOffset(77, 50)], c.expected)
        << int{c.start} << " + " << int{c.increment};
  }
}

// The order matters: ageing with the old map entry of 0 would leave the pixel at 100, while
// reducing first gives 100 + 20 = 120. Pixel (24, 16) is the top left corner of block row 2,
// column 3.
TEST_P(OutputPassTest, TheBlockStatisticsAreReducedBeforeThePixelsAge) {
  // A stale map entry, and statistics whose reduction gives 40 / 2 = 20.
  f.intro.raytrace.BlockChangeMap[2][3] = 0;
  f.intro.raytrace.BlockChangeSum(2, 3) = 40;
  f.intro.raytrace.BlockChangeCount(2, 3) = 2;
  f.Ray()[PixelOffset(24, 16)] = 100;
  f.Present();
  EXPECT_EQ(f.intro.raytrace.BlockChangeMap[2][3], 20);
  EXPECT_EQ(f.Ray()[PixelOffset(24, 16)], 120);
}

TEST_P(OutputPassTest, EachPixelAgesByItsOwnEightByEightBlock) {
  // Increments run from 1 to 120 and differ between adjacent blocks, so a pixel that used its
  // neighbour's block would show. With a start of at most 7 the sum stays below 128, where the cap
  // would hide the difference.
  auto increment = [](int by, int bx) { return static_cast<uint8_t>((by * 7 + bx * 3) % 120 + 1); };
  for (int by = 0; by < 13; ++by)
    for (int bx = 0; bx < 20; ++bx) f.SetBlockIncrement(by, bx, increment(by, bx));
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) f.Ray()[PixelOffset(x, y)] = static_cast<uint8_t>(x % 8);
  f.Present();
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) {
      const int expected = std::min(128, x % 8 + increment(y / 8, x / 8));
      ASSERT_EQ(f.Ray()[PixelOffset(x, y)], expected) << x << "," << y;
    }
  }
}

// The gain is (S x 2e-6) squared x 0.2, where S sums the three folded channels of the whole
// picture and leaves out byte 0. For the all-white picture S is 12240000, so the gain is 24.48 x
// 24.48 x 0.2, about 119.85.
TEST_P(OutputPassTest, ImageEnergyGrowsByTheSquareOfTheFoldedSum) {
  f.Present();
  EXPECT_EQ(f.intro.display.ImageEnergy, 1.0f) << "a black picture adds nothing";

  FillDwords(f.Frame(), 16000, 0xFFFFFF00u);
  // The RayBuffer must be white too, or the fold would pull the 255s down before they are summed.
  FillDwords(f.Ray(), 16000, 0xFFFFFF80u);
  f.intro.display.ImageEnergy = 0.5f;
  f.Present();
  const double s = 16000.0 * 3 * 255 * 2e-6;  // every folded byte stays 255
  EXPECT_EQ(f.intro.display.ImageEnergy, static_cast<float>(0.5 + s * s * 0.2));

  // A single pixel of folded value 100 in each channel: S = 300.
  FillDwords(f.Frame(), 16000, 0);
  // Without this the white RayBuffer would lift every black pixel to 127 and swamp the single one
  // being measured.
  FillDwords(f.Ray(), 16000, 0x80);
  f.SetFrame(0, 99, {200, 200, 200});
  f.intro.display.ImageEnergy = 2.0f;
  f.Present();
  EXPECT_EQ(f.intro.display.ImageEnergy,
            static_cast<float>(2.0L + (300 * 2e-6L) * (300 * 2e-6L) * 0.2L));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, OutputPassTest,
                         ::testing::Values(DisplayPath::kFakeTruecolor, DisplayPath::kHiColor16,
                                           DisplayPath::kHiColor15),
                         [](const auto& info) {
                           // Test names may not contain spaces, so the texts of PrintTo cannot
                           // serve here.
                           switch (info.param) {
                             case DisplayPath::kFakeTruecolor:
                               return "FakeTruecolor";
                             case DisplayPath::kHiColor16:
                               return "HiColor16";
                             default:
                               return "HiColor15";
                           }
                         });

}  // namespace
}  // namespace q2::testing
