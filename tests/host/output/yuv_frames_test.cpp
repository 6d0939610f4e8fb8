/*
 * Compares the conversion of RGB bytes to limited-range Y'CbCr with ByRule, which computes the
 * same colour in doubles from the BT.601 or BT.709 luma weights. RgbToYuv fills one vector with
 * its planes in turn, Y', Cb, then Cr, so the tests find a sample by adding plane sizes to a pixel
 * or block index. The 4:2:0 test takes its expected Y' plane from 4:4:4 output, and the last test
 * pins the height at which the matrix changes.
 */
#include "host/output/yuv_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace host {
namespace {

// Y'CbCr of an RGB colour by the rule, in reals.
struct Exact {
  double y, cb, cr;
};
Exact ByRule(YuvMatrix matrix, double r, double g, double b) {
  const double kr = matrix == YuvMatrix::kBt709 ? 0.2126 : 0.299;
  const double kb = matrix == YuvMatrix::kBt709 ? 0.0722 : 0.114;
  const double luma = kr * r + (1 - kr - kb) * g + kb * b;
  // Dividing by 2 * (1 - kb) brings b - luma into -127.5..127.5 for either matrix. Pure blue has
  // luma 255 * kb, so its quotient is 127.5 and Cb is 128 + 112 = 240.
  return {16 + 219.0 / 255 * luma, 128 + 224.0 / 255 * (b - luma) / (2 * (1 - kb)),
          128 + 224.0 / 255 * (r - luma) / (2 * (1 - kr))};
}

// The integer weights give the real value rounded: never more than half a
// step (and what the 16-bit weights lose) away.
constexpr double kHalfStep = 0.51;

TEST(YuvFrames, EachPixelIsTheRuleRoundedIn444) {
  std::vector<uint8_t> rgb;
  // 255 is 17 * 15, so a channel's 18 steps include both ends, and the 18 * 18 * 18 = 5832 colours
  // form a picture one row high.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) rgb.insert(rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  const int n = static_cast<int>(rgb.size() / 3);
  for (YuvMatrix matrix : {YuvMatrix::kBt601, YuvMatrix::kBt709}) {
    std::vector<uint8_t> yuv;
    RgbToYuv(rgb.data(), n, 1, {matrix, ChromaLayout::k444}, yuv);
    ASSERT_EQ(yuv.size(), 3 * size_t(n));
    for (int i = 0; i < n; ++i) {
      const uint8_t* p = &rgb[3 * size_t(i)];
      const Exact e = ByRule(matrix, p[0], p[1], p[2]);
      const double got[3] = {double(yuv[size_t(i)]), double(yuv[size_t(n + i)]),
                             double(yuv[size_t(2 * n + i)])};
      const double want[3] = {e.y, e.cb, e.cr};
      for (int c = 0; c < 3; ++c) {
        ASSERT_NEAR(got[c], want[c], kHalfStep)
            << "plane " << c << " of " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
            << (matrix == YuvMatrix::kBt709 ? " (BT.709)" : " (BT.601)");
      }
      // A grey has r and b equal to its luma, so any chroma but 128 would tint it.
      if (p[0] == p[1] && p[1] == p[2]) {
        EXPECT_EQ(yuv[size_t(n + i)], 128);
        EXPECT_EQ(yuv[size_t(2 * n + i)], 128);
      }
    }
  }
  // The ends of limited range.
  const uint8_t black_white[] = {0, 0, 0, 255, 255, 255};
  std::vector<uint8_t> yuv;
  RgbToYuv(black_white, 2, 1, {YuvMatrix::kBt709, ChromaLayout::k444}, yuv);
  EXPECT_EQ(yuv, (std::vector<uint8_t>{16, 235, 128, 128, 128, 128}));
}

// Each chroma sample is its 2 x 2 pixels' mean colour converted; Y' is per
// pixel, as in 4:4:4.
TEST(YuvFrames, ChromaIn420IsTheMeanOfItsTwoByTwoPixels) {
  const int w = 4, h = 4;
  std::vector<uint8_t> rgb(3 * w * h);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 97 + i / 5 * 31) % 256);
  for (YuvMatrix matrix : {YuvMatrix::kBt601, YuvMatrix::kBt709}) {
    std::vector<uint8_t> yuv, full;
    RgbToYuv(rgb.data(), w, h, {matrix, ChromaLayout::k420}, yuv);
    RgbToYuv(rgb.data(), w, h, {matrix, ChromaLayout::k444}, full);
    ASSERT_EQ(yuv.size(), YuvFrameBytes(w, h, ChromaLayout::k420));
    ASSERT_EQ(yuv.size(), size_t(w * h + 2 * 4));
    EXPECT_TRUE(std::equal(yuv.begin(), yuv.begin() + w * h, full.begin()));
    for (int cy = 0; cy < h / 2; ++cy) {
      for (int cx = 0; cx < w / 2; ++cx) {
        double mean[3] = {};
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            for (int c = 0; c < 3; ++c)
              mean[c] += rgb[size_t(3 * ((2 * cy + dy) * w + 2 * cx + dx) + c)] / 4.0;
        // The mean goes in unrounded: the tolerance covers a single rounding, so a mean cut to
        // whole bytes first could miss it.
        const Exact e = ByRule(matrix, mean[0], mean[1], mean[2]);
        // With four samples to a chroma plane, the block at cx 1, cy 1 has k = 3: its Cb is byte
        // 16 + 3 = 19 and its Cr byte 23.
        const size_t k = size_t(cy * (w / 2) + cx);
        EXPECT_NEAR(yuv[size_t(w * h) + k], e.cb, kHalfStep) << cx << "," << cy;
        EXPECT_NEAR(yuv[size_t(w * h + 4) + k], e.cr, kHalfStep) << cx << "," << cy;
      }
    }
  }
}

TEST(YuvFrames, HighDefinitionFrom720LinesTakesBt709) {
  const struct {
    int height;
    YuvMatrix matrix;
  } cases[] = {{48, YuvMatrix::kBt601},  {400, YuvMatrix::kBt601}, {576, YuvMatrix::kBt601},
               {719, YuvMatrix::kBt601}, {720, YuvMatrix::kBt709}, {1200, YuvMatrix::kBt709}};
  for (const auto& c : cases) EXPECT_EQ(MatrixForHeight(c.height), c.matrix) << c.height;
}

}  // namespace
}  // namespace host
