#include "layers/ground_plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "layers_fixture.h"
#include "state/numeric.h"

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

// The floor rules written out plainly: every real as the rules state it
// (named intermediates single, the rest extended), wrapping 16-bit offsets
// and texture coordinates, and the four chained wave lookups per pixel.
void ReferenceGroundPlane(Intro& in, int16_t s) {
  using L = long double;
  const uint8_t* wave = in.tables.WaveTable.data();
  const uint8_t p = static_cast<uint8_t>(s);
  const auto s1 = static_cast<int16_t>(s + 10);
  const float x0 = static_cast<float>(250 * std::sin(0.004L * s));
  const float y0 = static_cast<float>(0.7L * (70 * std::sin(0.01L * s) + 100));
  const float z0 = static_cast<float>(250 * std::cos(0.009L * s));
  const float x1 = static_cast<float>(250 * std::sin(0.004L * s1));
  const float y1 = static_cast<float>(0.7L * (70 * std::sin(0.01L * s1) + 100) - 40);
  const float z1 = static_cast<float>(250 * std::cos(0.009L * s1));
  const float roll = static_cast<float>(0.8L * std::sin(0.013L * s));

  float dx = static_cast<float>(L{x0} - x1), dy = static_cast<float>(L{y0} - y1),
        dz = static_cast<float>(L{z0} - z1);
  const float len = static_cast<float>(std::sqrt(L{dx} * dx + L{dy} * dy + L{dz} * dz));
  dx = static_cast<float>(SafeDivide(dx, len, 0));
  dy = static_cast<float>(SafeDivide(dy, len, 0));
  dz = static_cast<float>(SafeDivide(dz, len, 1));
  const float h = static_cast<float>(std::sqrt(L{dx} * dx + L{dz} * dz));
  const L ct = static_cast<float>(SafeDivide(dz, h, 1)),
          st = static_cast<float>(SafeDivide(dx, h, 0));
  const L sr = static_cast<float>(std::sin(L{roll})), cr = static_cast<float>(std::cos(L{roll}));
  const float rx = static_cast<float>(-ct * cr + st * dy * sr), ry = static_cast<float>(-h * sr),
              rz = static_cast<float>(st * cr + ct * dy * sr);
  const float vx = static_cast<float>(ct * sr + st * dy * cr), vy = static_cast<float>(-h * cr),
              vz = static_cast<float>(ct * dy * cr - st * sr);
  const float fx = -dx, fy = -dy, fz = -dz;

  std::array<uint16_t, 160> row_offset, step;
  for (int x = 0; x < 160; ++x) {
    row_offset[x] = Low16(640 * Round(-(x / 80.0L - 1) * ry / vy * 50));
  }
  for (int x = 0; x < 159; ++x)
    step[x] = static_cast<uint16_t>(row_offset[x + 1] - row_offset[x] + 4);
  const float k = static_cast<float>(L{vy} / ry / 50);
  const float gu = static_cast<float>((rx - (L{ry} / vy) * vx) * 256 / 80);
  const float gv = static_cast<float>((rz - (L{ry} / vy) * vz) * 256 / 80);

  for (int j = -50; j <= 149; ++j) {
    const float m = static_cast<float>(j / 50.0L - 1);
    const float n = static_cast<float>(-L{y0} / (L{m} * vy + fy));
    if (!(n > 0)) continue;
    int32_t first = 0, last = 159;
    if (std::fabs(L{ry}) > 0.01L) {
      const int32_t a = Round(((j + 1) * L{k} + 1) * 80), b = Round(((j - 100) * L{k} + 1) * 80);
      first = ry > 0 ? a : b;
      last = ry > 0 ? b : a;
      if (!(first > 0)) first = 0;
      if (!(last < 159)) last = 159;
    } else if (j < 0 || j >= 100) {
      continue;
    }
    const int32_t first2 = 2 * Trunc(std::floor(first / 2.0));  // div rounds down
    const int32_t last2 = 2 * Trunc(std::floor(last / 2.0));
    if (!(first2 < last2)) continue;
    const uint16_t du = Low16(Round(L{gu} * n)), dv = Low16(Round(L{gv} * n));
    const auto from_centre = static_cast<uint32_t>(first2 - 80);
    auto u = static_cast<uint16_t>(du * from_centre +
                                   static_cast<uint32_t>(Round(((L{m} * vx + fx) * n + x0) * 256)));
    auto v = static_cast<uint16_t>(dv * from_centre +
                                   static_cast<uint32_t>(Round(((L{m} * vz + fz) * n + z0) * 256)));
    auto offset = static_cast<uint16_t>(640 * j + 4 * first2 + row_offset[first2]);
    for (int x = first2; x <= last2 + 1; ++x) {
      const uint8_t i =
          GroundTexel(wave, static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(v >> 8), p);
      StorePixel(in.blocks.FrameBuffer, offset,
                 LoadPixel(in.blocks.FrameBuffer, offset) + in.display.ColorRamp[i]);
      if (x < 159) offset = static_cast<uint16_t>(offset + step[x]);
      u = static_cast<uint16_t>(u + du);
      v = static_cast<uint16_t>(v + dv);
    }
  }
}

// The whole 65,536-byte block, hidden bytes included, agrees with the plain
// rendition over a sweep of the path, drawn onto noise through a ramp of
// arbitrary words so that every texel, every carry of the 32-bit additions
// and every wrapped offset shows.
TEST_F(GroundPlaneTest, MatchesThePlainRenditionOfTheRules) {
  Intro& in = intro();
  uint32_t seed = 2024;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (auto& entry : in.display.ColorRamp) entry = next();
  std::vector<uint8_t> noise(65536);
  for (auto& byte : noise) byte = static_cast<uint8_t>(next() >> 24);

  std::vector<int> positions = {0, 121, -121, 1000, 32759, 32767, -32768, 255, 256};
  for (int s = -32768; s < 32768; s += 389) positions.push_back(s);
  for (const int s : positions) {
    std::copy(noise.begin(), noise.end(), frame());
    ReferenceGroundPlane(in, static_cast<int16_t>(s));
    const auto expected = Snapshot(frame());
    std::copy(noise.begin(), noise.end(), frame());
    DrawGroundPlane(in, static_cast<int16_t>(s));
    const auto actual = Snapshot(frame());
    const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin());
    ASSERT_TRUE(diff.first == actual.end())
        << "s " << s << ": first difference at byte " << (diff.first - actual.begin());
  }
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
