#pragma once
// The work both output passes share per pixel: the fold of the FrameBuffer
// halfway towards the RayBuffer, the brightness sum, and the ageing of the
// RayBuffer's staleness counter by the pixel's block increment.
#include <algorithm>
#include <cstdint>

#include "display/frame_buffer.h"
#include "display/vga_helpers.h"

namespace q2 {

struct DisplayState;

inline constexpr uint8_t kStalenessMin = 1;
inline constexpr uint8_t kStalenessMax = 128;
// Rows of image both buffers hold.
inline constexpr int kBufferRows = 100;

// Where a pass's picture starts: memory row 3 x (66 - ImageHeight div 2) of
// the fake-truecolour page, row 66 - ImageHeight div 2 on the HiColor screen.
inline constexpr int kCentreRow = 66;

// Rows a pass draws: ImageHeight, limited to the rows the buffers hold.
inline int DrawnRows(int16_t image_height) {
  return std::clamp<int>(image_height, 0, kBufferRows);
}

// The counter plus the increment, formed without overflow, limited to 1..128.
inline uint8_t AgeStaleness(uint8_t staleness, uint8_t increment) {
  return static_cast<uint8_t>(std::clamp<int>(staleness + increment, kStalenessMin, kStalenessMax));
}

// Folds the pixel at offset (each colour byte F becomes (F + R) div 2 on a
// 9-bit sum), adds the three new bytes to sum, ages the RayBuffer pixel's
// staleness, and returns the FrameBuffer pixel as it was before the fold.
inline uint32_t FoldPixel(uint8_t* frame, uint8_t* ray, uint16_t offset, uint8_t increment,
                          uint32_t& sum) {
  const uint32_t f = LoadPixel(frame, offset);
  uint8_t* fp = frame + offset;
  uint8_t* rp = ray + offset;
  for (int c = 1; c <= 3; ++c) {
    const auto folded = static_cast<uint8_t>((unsigned{fp[c]} + rp[c]) >> 1);
    fp[c] = folded;
    sum += folded;
  }
  rp[0] = AgeStaleness(rp[0], increment);
  return f;
}

inline uint8_t Red(uint32_t pixel) {
  return static_cast<uint8_t>(pixel >> 8);
}
inline uint8_t Green(uint32_t pixel) {
  return static_cast<uint8_t>(pixel >> 16);
}
inline uint8_t Blue(uint32_t pixel) {
  return static_cast<uint8_t>(pixel >> 24);
}

// ImageEnergy + (S x 2e-6)^2 x 0.2 in extended precision, stored as a single.
inline float AddImageEnergy(float energy, uint32_t sum) {
  const long double s = static_cast<long double>(sum) * 2e-6L;
  return static_cast<float>(static_cast<long double>(energy) + s * s * 0.2L);
}

}  // namespace q2
