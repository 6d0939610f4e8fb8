// The row fold works on several pixels at once; it must give exactly what
// folding pixel by pixel gives.
#include <gtest/gtest.h>

#include <array>

#include "display/output_pass.h"

namespace q2 {
namespace {

constexpr size_t kRowBytes = 4 * kImageWidth;

TEST(FoldRowTest, EqualsThePixelByPixelFoldForEveryPairOfBytes) {
  // Rows cover every pair of FrameBuffer and RayBuffer byte values and every
  // pair of staleness and block increment.
  for (unsigned n = 0; n < 512; ++n) {
    std::array<uint8_t, kRowBytes> frame{}, ray{};
    std::array<uint8_t, kImageWidth / 8> increments{};
    for (size_t i = 0; i < kRowBytes; ++i) {
      const unsigned g = n * static_cast<unsigned>(kRowBytes) + static_cast<unsigned>(i);
      frame[i] = static_cast<uint8_t>(g >> 8);
      ray[i] = static_cast<uint8_t>(g * 7 + (g >> 16));
    }
    for (size_t b = 0; b < increments.size(); ++b)
      increments[b] = static_cast<uint8_t>(n / 2 + 128 * (b & 1) + b);
    auto frame_by_pixel = frame, ray_by_pixel = ray;
    std::array<uint32_t, kImageWidth> original{}, original_by_pixel{};
    const uint32_t sum = FoldRow(frame.data(), ray.data(), increments.data(), original.data());
    const uint32_t sum_by_pixel = FoldRowByPixel(frame_by_pixel.data(), ray_by_pixel.data(),
                                                 increments.data(), original_by_pixel.data());
    ASSERT_EQ(sum, sum_by_pixel) << "row " << n;
    ASSERT_EQ(original, original_by_pixel) << "row " << n;
    for (size_t i = 0; i < kRowBytes; ++i) {
      ASSERT_EQ(frame[i], frame_by_pixel[i]) << "row " << n << " FrameBuffer byte " << i;
      ASSERT_EQ(ray[i], ray_by_pixel[i]) << "row " << n << " RayBuffer byte " << i;
    }
  }
}

}  // namespace
}  // namespace q2
