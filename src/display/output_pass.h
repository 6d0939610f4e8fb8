#pragma once
// The work both output passes share per pixel: the fold of the FrameBuffer
// halfway towards the RayBuffer, the brightness sum, and the ageing of the
// RayBuffer's staleness counter by the pixel's block increment.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "display/frame_buffer.h"
#include "display/vga_helpers.h"

namespace q2 {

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

// Folds one row of pixels: each colour byte F of the FrameBuffer becomes
// (F + R) div 2 on a 9-bit sum, R the same byte of the RayBuffer; byte 0 of
// the FrameBuffer stays. Each RayBuffer staleness byte ages by the increment
// of its pixel's 8 x 8 block (increments[x div 8]). original receives the
// FrameBuffer pixels as they were; the result is the sum of the new colour
// bytes.
inline uint32_t FoldRow(uint8_t* __restrict__ frame_row, uint8_t* __restrict__ ray_row,
                        const uint8_t* increments, uint32_t* __restrict__ original) {
  uint32_t sum = 0;
  for (int bx = 0; bx < kImageWidth / 8; ++bx) {
    const uint8_t increment = increments[bx];
    for (int x = 8 * bx; x < 8 * bx + 8; ++x) {
      uint32_t f, r;
      std::memcpy(&f, frame_row + 4 * x, 4);
      std::memcpy(&r, ray_row + 4 * x, 4);
      original[x] = f;
      // Per byte: floor((f + r) / 2) = f/2 + r/2 + (1 if both are odd).
      const uint32_t folded =
          ((f >> 1) & 0x7F7F7F7Fu) + ((r >> 1) & 0x7F7F7F7Fu) + (f & r & 0x01010101u);
      const uint32_t kept = (folded & 0xFFFFFF00u) | (f & 0xFFu);
      std::memcpy(frame_row + 4 * x, &kept, 4);
      sum += ((folded >> 8) & 0xFFu) + ((folded >> 16) & 0xFFu) + (folded >> 24);
      const uint32_t ray = (r & 0xFFFFFF00u) | AgeStaleness(static_cast<uint8_t>(r), increment);
      std::memcpy(ray_row + 4 * x, &ray, 4);
    }
  }
  return sum;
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
