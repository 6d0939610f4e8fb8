#include "layers/ground_plane.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "layers_fixture.h"

namespace q2 {
namespace {

using GroundPlaneTest = testing::LayersTest;

std::vector<uint8_t> Snapshot(const uint8_t* block) {
  return {block, block + 65536};
}

// With a ramp whose every entry is red 1, a pixel's red byte counts how often
// the floor was drawn on it.
void CountingRamp(Intro& intro) {
  intro.display.ColorRamp.fill(0x00000100);
}

// W[i] = 255 - i, worked through the four lookups by hand.
TEST(GroundTexelTest, ChainsFourWaveLookups) {
  std::array<uint8_t, 256> wave;
  for (int i = 0; i < 256; ++i) wave[i] = static_cast<uint8_t>(255 - i);
  const struct {
    uint8_t u, v, p, expected;
  } cases[] = {
      {0, 0, 0, 192},       // 127 -> 128 -> 63 -> 63
      {10, 20, 3, 191},     // 105 -> 147 -> 54 + 10 = 64
      {200, 250, 255, 40},  // 27 + 255 - 250 = 32 -> 224 -> 15 + 200 = 215
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GroundTexel(wave.data(), c.u, c.v, c.p), c.expected)
        << "u " << int{c.u} << " v " << int{c.v} << " p " << int{c.p};
  }
}

// The regrouped lookups give GroundTexel's ramp entry for every texel.
TEST_F(GroundPlaneTest, TextureTablesAgreeWithTheChainedLookups) {
  auto& ramp = intro().display.ColorRamp;
  for (uint32_t i = 0; i < 256; ++i) ramp[i] = i << 8 | (255 - i) << 24;
  const uint8_t* wave = intro().tables.WaveTable.data();
  GroundTexture texture;
  for (const uint8_t p : {0, 1, 77, 128, 255}) {
    texture.Build(wave, ramp.data(), p);
    for (int u = 0; u < 256; ++u) {
      for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(texture.Entry(static_cast<uint8_t>(u), static_cast<uint8_t>(v)),
                  ramp[GroundTexel(wave, static_cast<uint8_t>(u), static_cast<uint8_t>(v), p)])
            << "u " << u << " v " << v << " p " << int{p};
      }
    }
  }
}

// s = 0: no roll, the view looks steeply down, so every row 0..99 is floor
// and is drawn across columns 0..159 exactly once; nothing reaches the
// hidden bytes (column 160 would be the next row's column 0).
TEST_F(GroundPlaneTest, UnrolledViewCoversThePictureOnce) {
  CountingRamp(intro());
  DrawGroundPlane(intro(), 0);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x)
      ASSERT_EQ(Pixel(x, y), 0x00000100u) << "(" << x << ", " << y << ")";
  }
  for (uint32_t offset = 64000; offset < 65536; ++offset) ASSERT_EQ(frame()[offset], 0) << offset;
}

// Rolled views: each pixel is drawn at most once, rows just outside the
// picture wrap into bytes 64,000..65,535 of the block, and nothing outside
// the FrameBuffer block changes.
TEST_F(GroundPlaneTest, RolledViewsStayInsideTheBlock) {
  Intro& in = intro();
  FillDwords(in.blocks.RayBuffer, 0x4000, 0x11111111);
  FillDwords(in.blocks.GlowMaps, 0x4000, 0x22222222);
  const auto ray = Snapshot(in.blocks.RayBuffer);
  const auto glow = Snapshot(in.blocks.GlowMaps);
  const auto warp = Snapshot(in.blocks.WarpTable);
  CountingRamp(in);
  const struct {
    int16_t s;
    bool reaches_hidden_rows;
  } cases[] = {{121, true}, {-121, true}, {-32768, true}, {32759, true}, {1000, true}, {0, false}};
  for (const auto& c : cases) {
    FillDwords(frame(), 0x4000, 0);
    DrawGroundPlane(in, c.s);
    int hidden = 0;
    for (uint32_t offset = 0; offset < 65536; offset += 4) {
      const uint32_t word = LoadPixel(frame(), static_cast<uint16_t>(offset));
      if (offset >= 64000) {
        hidden += word != 0;
      } else {
        ASSERT_LE(word, 0x00000100u) << "s " << c.s << " offset " << offset;
      }
    }
    EXPECT_EQ(hidden > 0, c.reaches_hidden_rows) << "s " << c.s;
  }
  EXPECT_EQ(Snapshot(in.blocks.RayBuffer), ray);
  EXPECT_EQ(Snapshot(in.blocks.GlowMaps), glow);
  EXPECT_EQ(Snapshot(in.blocks.WarpTable), warp);
}

// Sweep the whole path: whatever the pose, no pixel is drawn twice and the
// blocks around the FrameBuffer stay untouched.
TEST_F(GroundPlaneTest, EveryPositionDrawsEachPixelAtMostOnce) {
  Intro& in = intro();
  const auto ray = Snapshot(in.blocks.RayBuffer);
  const auto glow = Snapshot(in.blocks.GlowMaps);
  CountingRamp(in);
  for (int s = -32768; s < 32768; s += 251) {
    FillDwords(frame(), 0x4000, 0);
    DrawGroundPlane(in, static_cast<int16_t>(s));
    for (uint32_t offset = 0; offset < 64000; offset += 4) {
      ASSERT_LE(LoadPixel(frame(), static_cast<uint16_t>(offset)), 0x00000100u)
          << "s " << s << " offset " << offset;
    }
  }
  EXPECT_EQ(Snapshot(in.blocks.RayBuffer), ray);
  EXPECT_EQ(Snapshot(in.blocks.GlowMaps), glow);
}

// Near s = 32767 the look point s + 10 wraps to the far end of the path and
// the camera looks out over the floor: the sky (rows with N <= 0) stays
// empty, and in every row the floor is one unbroken run touching the edge.
TEST_F(GroundPlaneTest, SkyAboveTheHorizonStaysEmpty) {
  CountingRamp(intro());
  DrawGroundPlane(intro(), 32759);
  int empty = 0;
  for (int y = 0; y < 100; ++y) {
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < 160; ++x) {
      const bool drawn = Pixel(x, y) != 0;
      empty += !drawn;
      if (drawn && !inside) ++runs;
      inside = drawn;
    }
    EXPECT_LE(runs, 1) << "row " << y;
  }
  EXPECT_GT(empty, 2000);
  for (int x = 0; x < 160; ++x) EXPECT_EQ(Pixel(x, 99), 0x00000100u) << x;  // the floor below
  EXPECT_EQ(Pixel(159, 0), 0u);                                             // the sky in the corner
}

TEST_F(GroundPlaneTest, PositionsDifferingBy256ShareThePhaseButNotThePose) {
  SetIndexRamp();
  DrawGroundPlane(intro(), 300);
  const auto first = Snapshot(frame());
  FillDwords(frame(), 0x4000, 0);
  DrawGroundPlane(intro(), 300 + 256);
  EXPECT_NE(Snapshot(frame()), first);
  // The same pose redraws the same picture: nothing carries between calls.
  FillDwords(frame(), 0x4000, 0);
  DrawGroundPlane(intro(), 300);
  EXPECT_EQ(Snapshot(frame()), first);
}

}  // namespace
}  // namespace q2
