#include "layers/warp_layers.h"

#include <array>

#include "state/intro.h"
#include "state/pixel_block.h"

namespace q2 {
namespace {

constexpr uint32_t kPixels = 16000;
constexpr uint32_t kRowPixels = 160;
constexpr uint32_t kShadeBase = 32000;  // shade of pixel p at 32,000 + 2p

// All index arithmetic is on bytes and wraps modulo 256.
inline uint8_t Wave(const uint8_t* wave, int index) {
  return wave[static_cast<uint8_t>(index)];
}

// (e + f) div 2 on the 9-bit sum.
inline uint8_t Average(uint8_t e, uint8_t f) {
  return static_cast<uint8_t>((unsigned{e} + f) >> 1);
}

inline void AddRamp(uint8_t* frame, uint32_t offset, uint32_t entry) {
  StorePixel(frame, static_cast<uint16_t>(offset),
             LoadPixel(frame, static_cast<uint16_t>(offset)) + entry);
}

// The three warps, per pixel with angle byte A, depth byte D and t the phase
// modulo 256, all byte arithmetic modulo 256:
//   plain:    k = W[D - t - 2A] - t,  s = A + D - 2t,  i = avg(W[s + k], W[s - k])
//   mirrored: k = W[D - t + 2A] + t,  s = A - D + 2t,  i = avg(W[s - k], W[s + k])
//   shaded:   j = i div 2 + shade, saturated at 255
// Each call first builds tables with the phase folded in and the modulo-256
// wrap unrolled (a table repeats the wave over the whole range its sum can
// take), so a pixel is plain sums and four loads with no masking.
struct WarpKernel {
  std::array<uint8_t, 766> k;            // k by D - 2A + 510 (plain) or D + 2A (mirrored)
  std::array<uint8_t, 1021> w;           // W[s +- k] by the sum without t, offset to 0..1020
  std::array<uint32_t, 511> ramp;        // ramp[i] by the 9-bit sum of the two wave values
  std::array<uint32_t, 383> shade_ramp;  // ramp[min(j, 255)] by j = sum div 4 + shade
};

inline uint8_t WaveAt(const uint8_t* wave, int32_t index) {
  return wave[static_cast<uint8_t>(index)];
}

void BuildRamps(const uint32_t* ramp, WarpKernel& kernel) {
  for (uint32_t sum = 0; sum < kernel.ramp.size(); ++sum) kernel.ramp[sum] = ramp[sum >> 1];
  for (uint32_t j = 0; j < kernel.shade_ramp.size(); ++j)
    kernel.shade_ramp[j] = ramp[j < 255 ? j : 255];
}

void BuildPlainKernel(const uint8_t* wave, int32_t t, WarpKernel& kernel) {
  for (int32_t x = 0; x < static_cast<int32_t>(kernel.k.size()); ++x) {
    kernel.k[x] = static_cast<uint8_t>(WaveAt(wave, x - 510 - t) - t);  // x - 510 = D - 2A
  }
  for (int32_t q = 0; q < static_cast<int32_t>(kernel.w.size()); ++q) {
    kernel.w[q] = WaveAt(wave, q - 255 - 2 * t);  // q - 255 = A + D +- k
  }
}

void BuildMirroredKernel(const uint8_t* wave, int32_t t, WarpKernel& kernel) {
  for (int32_t x = 0; x < static_cast<int32_t>(kernel.k.size()); ++x) {
    kernel.k[x] = static_cast<uint8_t>(WaveAt(wave, x - t) + t);  // x = D + 2A
  }
  for (int32_t q = 0; q < static_cast<int32_t>(kernel.w.size()); ++q) {
    kernel.w[q] = WaveAt(wave, q - 510 + 2 * t);  // q - 510 = A - D +- k
  }
}

// W[s + k] + W[s - k], 0..510.
inline uint32_t PlainSum(const WarpKernel& kernel, uint32_t a, uint32_t d) {
  const uint32_t k = kernel.k[d + 510 - 2 * a];
  return uint32_t{kernel.w[a + d + k + 255]} + kernel.w[a + d - k + 255];
}
inline uint32_t MirroredSum(const WarpKernel& kernel, uint32_t a, uint32_t d) {
  const uint32_t k = kernel.k[d + 2 * a];
  return uint32_t{kernel.w[a - d - k + 510]} + kernel.w[a - d + k + 510];
}

// The work is charged a row of 160 pixels at a time.
template <uint32_t (*Sum)(const WarpKernel&, uint32_t, uint32_t)>
void DrawPlainWarp(const WarpKernel& kernel, const uint8_t* warp, uint8_t* frame, pc::Cpu& cpu,
                   uint32_t pixel_cycles) {
  for (uint32_t row = 0; row < kPixels; row += kRowPixels) {
    cpu.Charge(kRowPixels * pixel_cycles);
    for (uint32_t p = row; p < row + kRowPixels; ++p) {
      AddRamp(frame, 4 * p, kernel.ramp[Sum(kernel, warp[2 * p], warp[2 * p + 1])]);
    }
  }
}

template <uint32_t (*Sum)(const WarpKernel&, uint32_t, uint32_t)>
void DrawShadedWarp(const WarpKernel& kernel, const uint8_t* warp, uint8_t* frame, pc::Cpu& cpu,
                    uint32_t pixel_cycles) {
  for (uint32_t row = 0; row < kPixels; row += kRowPixels) {
    cpu.Charge(kRowPixels * pixel_cycles);
    for (uint32_t p = row; p < row + kRowPixels; ++p) {
      const uint32_t j =
          (Sum(kernel, warp[2 * p], warp[2 * p + 1]) >> 2) + warp[kShadeBase + 2 * p];
      AddRamp(frame, 4 * p, kernel.shade_ramp[j]);
    }
  }
}

}  // namespace

void DrawWarpPlain(Intro& intro, int16_t phase) {
  WarpKernel kernel;
  BuildPlainKernel(intro.tables.WaveTable.data(), static_cast<uint8_t>(phase), kernel);
  BuildRamps(intro.display.ColorRamp.data(), kernel);
  DrawPlainWarp<PlainSum>(kernel, intro.blocks.WarpTable, intro.blocks.FrameBuffer, intro.pc.cpu,
                          intro.costs.warp_pixel);
}

void DrawWarpShadedA(Intro& intro, int16_t phase) {
  WarpKernel kernel;
  BuildPlainKernel(intro.tables.WaveTable.data(), static_cast<uint8_t>(phase), kernel);
  BuildRamps(intro.display.ColorRamp.data(), kernel);
  DrawShadedWarp<PlainSum>(kernel, intro.blocks.WarpTable, intro.blocks.FrameBuffer, intro.pc.cpu,
                           intro.costs.shaded_warp_pixel);
}

void DrawWarpShadedB(Intro& intro, int16_t phase) {
  WarpKernel kernel;
  BuildMirroredKernel(intro.tables.WaveTable.data(), static_cast<uint8_t>(phase), kernel);
  BuildRamps(intro.display.ColorRamp.data(), kernel);
  DrawShadedWarp<MirroredSum>(kernel, intro.blocks.WarpTable, intro.blocks.FrameBuffer,
                              intro.pc.cpu, intro.costs.shaded_warp_pixel);
}

void DrawPlasma(Intro& intro, int16_t phase) {
  const uint8_t* w = intro.tables.WaveTable.data();
  const uint32_t* ramp = intro.display.ColorRamp.data();
  uint8_t* frame = intro.blocks.FrameBuffer;
  const uint8_t t = static_cast<uint8_t>(phase);
  for (uint32_t r = 0; r < 50; ++r) {
    intro.pc.cpu.Charge(kRowPixels * intro.costs.plasma_pixel);
    const uint8_t m = static_cast<uint8_t>(2 * r);
    const uint8_t a0 = w[m] >> 2;
    uint32_t offset = kRowBytes * 2 * r;
    // n counts 160 down to 1 while the column x = 160 - n runs left to right.
    for (uint32_t n = 160; n > 0; --n, offset += kPixelBytes) {
      const uint8_t a1 = Wave(w, static_cast<int>(n) - t - a0);
      const uint8_t b1 = Wave(w, Wave(w, static_cast<int>(n) + (a1 >> 3)) + a1);
      const uint8_t h = Wave(w, static_cast<int>(n) + m + t) >> 2;
      const uint8_t a2 = Wave(w, h + static_cast<int>(n));
      const uint8_t a3 = Wave(w, Wave(w, static_cast<int>(n) - t - h) + a2);
      const uint32_t entry = ramp[Average(a3, b1)];
      AddRamp(frame, offset, entry);
      AddRamp(frame, offset + kRowBytes, entry);
    }
  }
}

}  // namespace q2
