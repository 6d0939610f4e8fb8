#pragma once
// The work both output passes share per pixel: the fold of the FrameBuffer
// halfway towards the RayBuffer, the brightness sum, and the ageing of the
// RayBuffer's staleness counter by the pixel's block increment.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/frame_buffer.h"
#include "display/vga_helpers.h"
#include "state/intro.h"

namespace q2 {

inline constexpr uint8_t kStalenessMin = 1;
inline constexpr uint8_t kStalenessMax = 128;
// Rows of image both buffers hold.
inline constexpr int kBufferRows = 100;

// A masked register write: index out, data in, data out.
inline constexpr uint32_t kMaskedRegisterAccesses = 3;

inline void ChargePortAccesses(Intro& intro, uint32_t count) {
  intro.pc.cpu.Charge(uint64_t{count} * intro.costs.port_access);
}
// A string move of `bytes` into the video window, 32 bits at a time.
inline void ChargeVideoWrites(Intro& intro, size_t bytes) {
  intro.pc.cpu.Charge((bytes + 3) / 4 * uint64_t{intro.costs.video_write});
}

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
// bytes. This form takes one pixel at a time.
inline uint32_t FoldRowByPixel(uint8_t* __restrict__ frame_row, uint8_t* __restrict__ ray_row,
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

#if defined(__SSE2__)
// FoldRowByPixel four pixels at a time. Per byte, floor((f + r) / 2) is the
// rounded-up average less one where f + r is odd; the staleness sum
// saturates at 255, which the limit to 128 makes the same as the exact sum.
inline uint32_t FoldRow(uint8_t* __restrict__ frame_row, uint8_t* __restrict__ ray_row,
                        const uint8_t* increments, uint32_t* __restrict__ original) {
  const __m128i byte0 = _mm_set1_epi32(0xFF);
  const __m128i low_bits = _mm_set1_epi8(1);
  const __m128i stale_min = _mm_set1_epi32(kStalenessMin);
  const __m128i stale_max = _mm_set1_epi32(kStalenessMax);
  __m128i sums = _mm_setzero_si128();
  for (int bx = 0; bx < kImageWidth / 8; ++bx) {
    const __m128i increment = _mm_set1_epi32(increments[bx]);
    for (int x = 8 * bx; x < 8 * bx + 8; x += 4) {
      const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame_row + 4 * x));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ray_row + 4 * x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(original + x), f);
      const __m128i odd = _mm_and_si128(_mm_xor_si128(f, r), low_bits);
      const __m128i colour = _mm_andnot_si128(byte0, _mm_sub_epi8(_mm_avg_epu8(f, r), odd));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(frame_row + 4 * x),
                       _mm_or_si128(colour, _mm_and_si128(f, byte0)));
      sums = _mm_add_epi64(sums, _mm_sad_epu8(colour, _mm_setzero_si128()));
      __m128i stale = _mm_adds_epu8(_mm_and_si128(r, byte0), increment);
      stale = _mm_max_epu8(_mm_min_epu8(stale, stale_max), stale_min);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(ray_row + 4 * x),
                       _mm_or_si128(_mm_andnot_si128(byte0, r), stale));
    }
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) +
                               _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#else
inline uint32_t FoldRow(uint8_t* __restrict__ frame_row, uint8_t* __restrict__ ray_row,
                        const uint8_t* increments, uint32_t* __restrict__ original) {
  return FoldRowByPixel(frame_row, ray_row, increments, original);
}
#endif

inline uint8_t Red(uint32_t pixel) {
  return static_cast<uint8_t>(pixel >> 8);
}
inline uint8_t Green(uint32_t pixel) {
  return static_cast<uint8_t>(pixel >> 16);
}
inline uint8_t Blue(uint32_t pixel) {
  return static_cast<uint8_t>(pixel >> 24);
}

// ImageEnergy + (S x 2e-6)^2 x 0.2 in double, stored as a single.
inline float AddImageEnergy(float energy, uint32_t sum) {
  const double s = static_cast<double>(sum) * 2e-6;
  return static_cast<float>(static_cast<double>(energy) + s * s * 0.2);
}

}  // namespace q2
