#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "display/alloc_segment.h"
#include "driver/build_tables.h"
#include "state/font.h"
#include "support/test_machine.h"

namespace q2 {
namespace {

class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Intro& intro = machine.intro;
    intro.blocks.GlowMaps = AllocSegment(intro.pc);
    intro.blocks.WarpTable = AllocSegment(intro.pc);
    BuildTables(intro);
  }
  const Tables& tables() const { return machine.intro.tables; }
  const uint8_t* warp() const { return machine.intro.blocks.WarpTable; }
  int Angle(int x, int y) const { return warp()[2 * (160 * y + x)]; }
  int Depth(int x, int y) const { return warp()[2 * (160 * y + x) + 1]; }
  int Shade(int x, int y) const { return warp()[32000 + 2 * (160 * y + x)]; }

  testing::TestMachine machine;
};

TEST_F(TablesTest, WaveTableHoldsTheStatedValuesAndNeverZero) {
  const struct {
    int i, value;
  } cases[] = {{0, 1}, {1, 1}, {3, 2}, {64, 131}, {128, 254}, {192, 117}, {255, 1}};
  for (const auto& c : cases) EXPECT_EQ(tables().WaveTable[c.i], c.value) << "entry " << c.i;
  for (int i = 0; i < 256; ++i) {
    EXPECT_GE(tables().WaveTable[i], 1) << i;
    EXPECT_LE(tables().WaveTable[i], 254) << i;
  }
}

TEST_F(TablesTest, WarpTableHoldsTheStatedPixels) {
  const struct {
    int x, y, angle, depth, shade;  // -1: not stated
  } cases[] = {
      {0, 0, 151, 9, 30},       // top-left corner
      {80, 50, 160, 134, 255},  // next to the centre: a = -3pi/4, depth 1414 keeps its low byte
      {81, 50, 224, -1, -1},    // a = -pi/4
      {0, 50, 129, -1, -1},     // just below the negative x axis
      {100, 50, 255, 49, 67},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Angle(c.x, c.y), c.angle) << "(" << c.x << ", " << c.y << ")";
    if (c.depth >= 0) {
      EXPECT_EQ(Depth(c.x, c.y), c.depth) << "(" << c.x << ", " << c.y << ")";
    }
    if (c.shade >= 0) {
      EXPECT_EQ(Shade(c.x, c.y), c.shade) << "(" << c.x << ", " << c.y << ")";
    }
  }
}

// On the diagonals the angle is an exact multiple of pi/4; rounded to a
// single it lies just beyond it (single(pi/4) > pi/4), so the byte is the
// full multiple of 32 on every diagonal, never one step short of it.
TEST_F(TablesTest, DiagonalPixelsGiveFullMultiplesOfAnEighthTurn) {
  for (int k = 0; k < 49; ++k) {  // rows 50 - k and 51 + k stay on the picture
    const struct {
      int x, y, angle;
    } cases[] = {
        {81 + k, 51 + k, 32},   // pi/4
        {80 - k, 51 + k, 96},   // 3pi/4
        {80 - k, 50 - k, 160},  // -3pi/4
        {81 + k, 50 - k, 224},  // -pi/4
    };
    for (const auto& c : cases)
      EXPECT_EQ(Angle(c.x, c.y), c.angle) << "(" << c.x << ", " << c.y << ")";
  }
}

TEST_F(TablesTest, WarpTableLeavesTheUnusedBytesAlone) {
  // The block comes from the heap untouched; write a marker and rebuild.
  uint8_t* block = machine.intro.blocks.WarpTable;
  for (uint32_t i = 32001; i < 64000; i += 2) block[i] = 0xA5;
  for (uint32_t i = 64000; i < 65536; ++i) block[i] = 0x5A;
  BuildTables(machine.intro);
  for (uint32_t i = 32001; i < 64000; i += 2) ASSERT_EQ(block[i], 0xA5) << i;
  for (uint32_t i = 64000; i < 65536; ++i) ASSERT_EQ(block[i], 0x5A) << i;
}

TEST_F(TablesTest, AbsDiffIsCentredOnZero) {
  const struct {
    int d, value;
  } cases[] = {{-113, 113}, {-1, 1}, {0, 0}, {1, 1}, {57, 57}, {113, 113}};
  for (const auto& c : cases)
    EXPECT_EQ(tables().AbsDiff[Tables::kAbsDiffCentre + c.d], c.value) << c.d;
}

TEST_F(TablesTest, ChangeBonusSquaresHalfTheValueUpTo100) {
  const struct {
    int v, value;
  } cases[] = {{0, 0},   {1, 0},   {2, 1},    {3, 1},    {4, 4},    {5, 4},
               {18, 81}, {19, 81}, {20, 100}, {21, 100}, {255, 100}};
  for (const auto& c : cases) EXPECT_EQ(tables().ChangeBonus[c.v], c.value) << c.v;
}

TEST_F(TablesTest, GlowProfilesFallToZeroBeforeSevenTenthsOfTheRadius) {
  const auto& r107 = tables().GlowProfiles[0];
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(r107[i], 255) << i;
  EXPECT_EQ(r107[5], 242);
  EXPECT_EQ(r107[10], 107);
  EXPECT_EQ(r107[65], 1);
  for (int i = 66; i < 128; ++i) EXPECT_EQ(r107[i], 0) << i;

  const struct { int m, last_non_zero; } lasts[] = {{0, 65}, {1, 71}, {2, 77}};
  for (const auto& c : lasts) {
    const auto& profile = tables().GlowProfiles[c.m];
    EXPECT_GT(profile[c.last_non_zero], 0) << "map " << c.m;
    for (int i = c.last_non_zero + 1; i < 128; ++i)
      EXPECT_EQ(profile[i], 0) << "map " << c.m << " entry " << i;
  }
}

// The profiles are the cuts of the maps along both axes.
TEST_F(TablesTest, GlowMapsAreQuadrantsWhoseAxesAreTheProfiles) {
  const uint8_t* glow = machine.intro.blocks.GlowMaps;
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(glow[16384 * m], 255) << "corner of map " << m;
    for (int i = 0; i < 128; ++i) {
      EXPECT_EQ(glow[16384 * m + i], tables().GlowProfiles[m][i])
          << "map " << m << " row 0, column " << i;
      EXPECT_EQ(glow[16384 * m + 128 * i], tables().GlowProfiles[m][i])
          << "map " << m << " column 0, row " << i;
    }
    // Mirror symmetric in x and y, and dark beyond 0.7 R in the far corner.
    EXPECT_EQ(glow[16384 * m + 128 * 30 + 40], glow[16384 * m + 128 * 40 + 30]) << m;
    EXPECT_EQ(glow[16384 * m + 128 * 127 + 127], 0) << m;
  }
}

TEST(GlowFalloffTest, InfiniteAtTheCentreAndZeroBeyondSevenTenths) {
  EXPECT_TRUE(std::isinf(GlowFalloff(0.0f)));
  EXPECT_EQ(GlowFalloff(0.7001f), 0.0f);
  EXPECT_EQ(GlowFalloff(2.0f), 0.0f);
  // At 0.5 the ring adds c^8 with c = 0.0012 / 0.04^2 = 0.75, about 0.1.
  const double expected = (0.1 / 0.5 - 0.1 + std::pow(0.75, 8)) * (1 - 0.5 / 0.7);
  EXPECT_NEAR(GlowFalloff(0.5f), expected, 1e-6);
}

TEST_F(TablesTest, SqrtTableTruncates) {
  const struct { int i, value; } cases[] = {{0, 0}, {15, 3}, {16, 4}, {17, 4}, {16383, 127}};
  for (const auto& c : cases) EXPECT_EQ(tables().SqrtTable[c.i], c.value) << c.i;
}

TEST_F(TablesTest, DiscHalfWidthsAreZeroOutsideTheDisc) {
  const struct {
    int m, i, value;
  } cases[] = {{0, 0, 70}, {0, 1, 69}, {0, 69, 11}, {0, 70, 0}, {0, 127, 0}, {1, 0, 40},
               {1, 39, 8}, {1, 40, 0}, {2, 0, 20},  {2, 19, 6}, {2, 20, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(tables().DiscHalfWidths[c.m][c.i], c.value) << c.m << ", " << c.i;
}

TEST_F(TablesTest, BlockStatisticsStartAtThreeInsideTheRing) {
  const RaytraceState& rt = machine.intro.raytrace;
  for (int by = -1; by <= 13; ++by) {
    for (int bx = -1; bx <= 20; ++bx) {
      EXPECT_EQ(rt.BlockChangeSum(by, bx), 0);
      EXPECT_EQ(rt.BlockChangeCount(by, bx), 0);
    }
  }
  for (int by = 0; by < kBlockRows; ++by) {
    for (int bx = 0; bx < 32; ++bx)
      EXPECT_EQ(rt.BlockChangeMap[by][bx], bx < kBlockColumns ? 3 : 0);
  }
}

// Coverage 0..255 becomes 0..63, once: the start-up copy is quartered and the
// stored font data stays as it is.
TEST(FontShiftTest, BuildTablesQuartersTheFontCoverageOnce) {
  testing::TestMachine machine;
  Intro& intro = machine.intro;
  intro.blocks.GlowMaps = AllocSegment(intro.pc);
  intro.blocks.WarpTable = AllocSegment(intro.pc);
  EXPECT_EQ(intro.layers.FontBitmap, kFontCoverage);
  BuildTables(intro);
  bool full_ink = false;
  for (int i = 0; i < kFontBytes; ++i) {
    EXPECT_EQ(intro.layers.FontBitmap[i], kFontCoverage[i] / 4) << i;
    full_ink |= kFontCoverage[i] == 255;
  }
  EXPECT_TRUE(full_ink);
  EXPECT_EQ(*std::max_element(intro.layers.FontBitmap.begin(), intro.layers.FontBitmap.end()), 63);
}

}  // namespace
}  // namespace q2
