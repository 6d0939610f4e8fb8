#include "layers/warp_layers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "layers_fixture.h"

namespace q2 {
namespace {

using WarpLayersTest = testing::LayersTest;
using Layer = void (*)(Intro&, int16_t);

std::vector<uint8_t> Snapshot(const uint8_t* block) {
  return {block, block + 65536};
}

// With W[i] = i the rules reduce to closed forms:
//   plain:    i = avg(2D - 4t - A, 3A)      (each term modulo 256)
//   mirrored: i = avg(2t - A - 2D, 3A + 2t)
//   shaded:   j = min(i div 2 + shade, 255)
TEST_F(WarpLayersTest, PatternIndexFollowsTheWaveLookups) {
  SetIdentityWave();
  SetIndexRamp();
  const struct {
    Layer layer;
    const char* name;
    uint8_t angle, depth, shade;
    int16_t phase;
    int expected;
  } cases[] = {
      {DrawWarpPlain, "plain", 0, 0, 0, 0, 0},
      {DrawWarpPlain, "plain", 10, 100, 0, 0, 110},
      {DrawWarpPlain, "plain", 100, 200, 0, 3, 38},
      {DrawWarpPlain, "plain", 80, 165, 0, 0, 245},  // avg(250, 240): the ninth bit is kept
      {DrawWarpShadedA, "shaded A", 80, 165, 5, 0, 127},
      {DrawWarpShadedA, "shaded A", 80, 165, 6, 0, 128},
      {DrawWarpShadedA, "shaded A", 10, 100, 100, 0, 155},
      {DrawWarpShadedB, "shaded B", 10, 100, 0, 0, 19},   // i = avg(46, 30) = 38
      {DrawWarpShadedB, "shaded B", 100, 200, 1, 3, 18},  // i = avg(18, 50) = 34
  };
  for (const auto& c : cases) {
    FillDwords(frame(), 0x4000, 0);
    SetWarpPixel(1234, c.angle, c.depth, c.shade);
    c.layer(intro(), c.phase);
    EXPECT_EQ(Red(1234 % 160, 1234 / 160), c.expected)
        << c.name << " A " << int{c.angle} << " D " << int{c.depth} << " shade " << int{c.shade}
        << " phase " << c.phase;
  }
}

// j = i div 2 + shade saturates at 255 instead of wrapping. With W[i] = i:
// plain A = 80, D = 165 gives i = 245 (half 122); plain A = 255, D = 127 and
// mirrored A = 255, D = 1 give i = 254 (half 127).
TEST_F(WarpLayersTest, ShadeSaturatesInsteadOfWrapping) {
  SetIdentityWave();
  SetIndexRamp();
  const struct {
    Layer layer;
    uint8_t angle, depth, shade;
    int expected;
  } cases[] = {
      {DrawWarpShadedA, 80, 165, 132, 254}, {DrawWarpShadedA, 80, 165, 133, 255},
      {DrawWarpShadedA, 80, 165, 134, 255},  // wrapping would give 0
      {DrawWarpShadedA, 80, 165, 255, 255}, {DrawWarpShadedA, 255, 127, 200, 255},  // not 71
      {DrawWarpShadedB, 255, 1, 200, 255},                                          // not 71
      {DrawWarpShadedB, 255, 1, 128, 255},  {DrawWarpShadedB, 255, 1, 127, 254},
  };
  for (const auto& c : cases) {
    FillDwords(frame(), 0x4000, 0);
    SetWarpPixel(0, c.angle, c.depth, c.shade);
    c.layer(intro(), 0);
    EXPECT_EQ(Red(0, 0), c.expected)
        << "A " << int{c.angle} << " D " << int{c.depth} << " shade " << int{c.shade};
  }
}

// A = 0, D = 0 at phase 0 gives i = avg(W[W[0]], W[-W[0]]) on the real table.
TEST_F(WarpLayersTest, PlainWarpAtTheOriginReadsTheWaveAroundZero) {
  SetIndexRamp();
  const auto& w = intro().tables.WaveTable;
  SetWarpPixel(0, 0, 0, 0);
  DrawWarpPlain(intro(), 0);
  EXPECT_EQ(Red(0, 0), (w[w[0]] + w[static_cast<uint8_t>(256 - w[0])]) / 2);
}

TEST_F(WarpLayersTest, PhaseCountsModulo256) {
  SetIndexRamp();
  for (const Layer layer : {DrawWarpPlain, DrawWarpShadedA, DrawWarpShadedB, DrawPlasma}) {
    const struct {
      int16_t a, b;
    } pairs[] = {{5, 5 + 256}, {5, 5 - 512}, {-300, 212}, {32767, 255}};
    for (const auto& pair : pairs) {
      FillDwords(frame(), 0x4000, 0);
      layer(intro(), pair.a);
      const auto first = Snapshot(frame());
      FillDwords(frame(), 0x4000, 0);
      layer(intro(), pair.b);
      EXPECT_EQ(first, Snapshot(frame())) << "phases " << pair.a << " and " << pair.b;
    }
  }
}

// One 32-bit addition per pixel: red 250 plus red 10 is red 4 with a carry
// into green; byte 0 and the bytes past the image stay as they were.
TEST_F(WarpLayersTest, EveryLayerAddsOneRampWordToEveryPixel) {
  intro().display.ColorRamp.fill(0x00000A00);
  for (const Layer layer : {DrawWarpPlain, DrawWarpShadedA, DrawWarpShadedB, DrawPlasma}) {
    FillDwords(frame(), 0x4000, 0x0000FA00);
    layer(intro(), 77);
    for (uint32_t offset = 0; offset < 64000; offset += 4) {
      ASSERT_EQ(LoadPixel(frame(), static_cast<uint16_t>(offset)), 0x00010400u)
          << "offset " << offset;
    }
    for (uint32_t offset = 64000; offset < 65536; offset += 4) {
      ASSERT_EQ(LoadPixel(frame(), static_cast<uint16_t>(offset)), 0x0000FA00u)
          << "offset " << offset;
    }
  }
}

TEST_F(WarpLayersTest, UpperHalfRampLeavesLowShadedPixelsUnchanged) {
  SetIdentityWave();
  SetRampUpper(intro(), 512, 512, 512);  // entry 128 + j: 2j in every channel
  FillDwords(frame(), 0x4000, 0x01020300);
  SetWarpPixel(0, 80, 165, 5);  // j = 127
  SetWarpPixel(1, 80, 165, 6);  // j = 128: the first visible entry, still black
  SetWarpPixel(2, 80, 165, 7);  // j = 129: adds 2
  DrawWarpShadedA(intro(), 0);
  EXPECT_EQ(Pixel(0, 0), 0x01020300u);
  EXPECT_EQ(Pixel(1, 0), 0x01020300u);
  EXPECT_EQ(Pixel(2, 0), 0x03040500u);
}

// With W[i] = i the plasma index is avg(2n - t, n + a1 + a1 div 8) with
// a1 = n - t - m div 4, n = 160 - x, m = 2r; h cancels out.
TEST_F(WarpLayersTest, PlasmaWritesEachValueToARowPair) {
  SetIdentityWave();
  SetIndexRamp();
  const struct {
    int x, r;
    int16_t phase;
    int expected;
  } cases[] = {
      {0, 0, 0, 74},       // a1 = 160, b1 = 340 -> 84, a3 = 320 -> 64
      {60, 10, 7, 196},    // a1 = 88, b1 = 199, a3 = 193
      {159, 49, 200, 48},  // a1 = 33, b1 = 38, a3 = 58
  };
  for (const auto& c : cases) {
    FillDwords(frame(), 0x4000, 0);
    DrawPlasma(intro(), c.phase);
    EXPECT_EQ(Red(c.x, 2 * c.r), c.expected) << "x " << c.x << " r " << c.r;
    EXPECT_EQ(Red(c.x, 2 * c.r + 1), c.expected) << "x " << c.x << " r " << c.r;
  }
}

TEST_F(WarpLayersTest, PlasmaRowsComeInIdenticalPairs) {
  SetIndexRamp();
  DrawPlasma(intro(), 123);
  for (int r = 0; r < 50; ++r) {
    EXPECT_EQ(
        std::memcmp(frame() + PixelOffset(0, 2 * r), frame() + PixelOffset(0, 2 * r + 1), 640), 0)
        << r;
  }
  EXPECT_NE(std::memcmp(frame() + PixelOffset(0, 0), frame() + PixelOffset(0, 2), 640), 0);
}

}  // namespace
}  // namespace q2
