#include "host/output/yuv_frames.h"

#include <cassert>

namespace host {
namespace {

// Weights in 16-bit fixed point (65536 = 1) for 8-bit R, G and B:
//   Y' = 16 + 219/255 (Kr R + Kg G + Kb B)
//   Cb = 128 + 224/255 (B - Y) / (2 (1 - Kb))
//   Cr = 128 + 224/255 (R - Y) / (2 (1 - Kr))
// with Y the unscaled luma. The Y' weights sum to 219/255, so white is 235;
// each chroma row sums to 0 (its green weight is the rest), so every grey
// has Cb = Cr = 128 exactly.
struct Weights {
  int32_t y[3];
  int32_t cb[3];
  int32_t cr[3];
};

constexpr int kShift = 16;

// BT.601: Kr 0.299, Kb 0.114.
constexpr Weights kBt601 = {
    {16829, 33039, 6416},
    {-9714, 9714 - 28784, 28784},
    {28784, 4681 - 28784, -4681},
};
// BT.709: Kr 0.2126, Kb 0.0722.
constexpr Weights kBt709 = {
    {11966, 40254, 4064},
    {-6596, 6596 - 28784, 28784},
    {28784, 2639 - 28784, -2639},
};

const Weights& WeightsFor(YuvMatrix matrix) {
  return matrix == YuvMatrix::kBt709 ? kBt709 : kBt601;
}

// w . (r, g, b) for sums of 2^extra pixels, rounded, around offset. No
// clamp is needed: the positive weights of each row sum to its scale (219
// or 224 over 255) and the negative ones to no more, so 8-bit colours stay
// within 16..235 and 16..240.
inline uint8_t Weigh(const int32_t w[3], int32_t r, int32_t g, int32_t b, int32_t offset,
                     int extra) {
  const int shift = kShift + extra;
  return static_cast<uint8_t>(
      (w[0] * r + w[1] * g + w[2] * b + (offset << shift) + (1 << (shift - 1))) >> shift);
}

}  // namespace

YuvMatrix MatrixForHeight(int height) {
  return height >= kHighDefinitionLines ? YuvMatrix::kBt709 : YuvMatrix::kBt601;
}

size_t YuvFrameBytes(int width, int height, ChromaLayout chroma) {
  const size_t luma = size_t(width) * size_t(height);
  return chroma == ChromaLayout::k444 ? 3 * luma : luma + 2 * (luma / 4);
}

void RgbToYuv(const uint8_t* rgb, int width, int height, YuvFormat format,
              std::vector<uint8_t>& out) {
  const Weights& w = WeightsFor(format.matrix);
  const size_t pixels = size_t(width) * size_t(height);
  out.resize(YuvFrameBytes(width, height, format.chroma));
  uint8_t* y = out.data();
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgb + 3 * i;
    y[i] = Weigh(w.y, p[0], p[1], p[2], 16, 0);
  }
  if (format.chroma == ChromaLayout::k444) {
    uint8_t* cb = y + pixels;
    uint8_t* cr = cb + pixels;
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t* p = rgb + 3 * i;
      cb[i] = Weigh(w.cb, p[0], p[1], p[2], 128, 0);
      cr[i] = Weigh(w.cr, p[0], p[1], p[2], 128, 0);
    }
    return;
  }
  // Each chroma sample weighs the mean of its 2 x 2 pixels.
  assert(width % 2 == 0 && height % 2 == 0);
  const size_t half_width = size_t(width) / 2;
  uint8_t* cb = y + pixels;
  uint8_t* cr = cb + pixels / 4;
  const size_t row = 3 * size_t(width);
  for (size_t cy = 0; cy < size_t(height) / 2; ++cy) {
    const uint8_t* top = rgb + 2 * cy * row;
    const uint8_t* bottom = top + row;
    for (size_t cx = 0; cx < half_width; ++cx) {
      const size_t k = 6 * cx;
      const int32_t r = top[k] + top[k + 3] + bottom[k] + bottom[k + 3];
      const int32_t g = top[k + 1] + top[k + 4] + bottom[k + 1] + bottom[k + 4];
      const int32_t b = top[k + 2] + top[k + 5] + bottom[k + 2] + bottom[k + 5];
      cb[cy * half_width + cx] = Weigh(w.cb, r, g, b, 128, 2);
      cr[cy * half_width + cx] = Weigh(w.cr, r, g, b, 128, 2);
    }
  }
}

}  // namespace host
