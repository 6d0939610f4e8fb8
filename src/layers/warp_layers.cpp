#include "layers/warp_layers.h"

#include "display/frame_buffer.h"
#include "driver/intro.h"

namespace q2 {
namespace {

constexpr uint32_t kPixels = 16000;
constexpr uint32_t kShadeBase = 32000;  // shade of pixel p at 32,000 + 2p

// All index arithmetic is on bytes and wraps modulo 256.
inline uint8_t Wave(const uint8_t* wave, int index) {
  return wave[static_cast<uint8_t>(index)];
}

// (e + f) div 2 on the 9-bit sum.
inline uint8_t Average(uint8_t e, uint8_t f) {
  return static_cast<uint8_t>((unsigned{e} + f) >> 1);
}

// (i div 2) + shade, saturated at 255.
inline uint8_t Shaded(uint8_t i, uint8_t shade) {
  const unsigned j = (unsigned{i} >> 1) + shade;
  return j > 255 ? uint8_t{255} : static_cast<uint8_t>(j);
}

inline void AddRamp(uint8_t* frame, uint32_t offset, uint32_t entry) {
  StorePixel(frame, static_cast<uint16_t>(offset),
             LoadPixel(frame, static_cast<uint16_t>(offset)) + entry);
}

struct WarpInputs {
  const uint8_t* wave;
  const uint32_t* ramp;
  const uint8_t* warp;
  uint8_t* frame;
  uint8_t t;
};

WarpInputs Inputs(Intro& intro, int16_t phase) {
  return {intro.tables.WaveTable.data(), intro.display.ColorRamp.data(), intro.blocks.WarpTable,
          intro.blocks.FrameBuffer, static_cast<uint8_t>(phase)};
}

// The plain warp's pattern index for angle a and depth d.
inline uint8_t WarpIndex(const uint8_t* wave, uint8_t a, uint8_t d, uint8_t t) {
  const uint8_t depth = static_cast<uint8_t>(d - 2 * t);
  const uint8_t k = static_cast<uint8_t>(Wave(wave, depth + t - 2 * a) - t);
  const uint8_t s = static_cast<uint8_t>(a + depth);
  return Average(Wave(wave, s + k), Wave(wave, s - k));
}

// The mirrored warp's pattern index.
inline uint8_t MirroredIndex(const uint8_t* wave, uint8_t a, uint8_t d, uint8_t t) {
  const uint8_t depth = static_cast<uint8_t>(d - 2 * t);
  const uint8_t k = static_cast<uint8_t>(Wave(wave, depth + t + 2 * a) + t);
  const uint8_t s = static_cast<uint8_t>(a - depth);
  return Average(Wave(wave, s - k), Wave(wave, s + k));
}

}  // namespace

void DrawWarpPlain(Intro& intro, int16_t phase) {
  const WarpInputs in = Inputs(intro, phase);
  for (uint32_t p = 0; p < kPixels; ++p) {
    const uint8_t i = WarpIndex(in.wave, in.warp[2 * p], in.warp[2 * p + 1], in.t);
    AddRamp(in.frame, 4 * p, in.ramp[i]);
  }
}

void DrawWarpShadedA(Intro& intro, int16_t phase) {
  const WarpInputs in = Inputs(intro, phase);
  for (uint32_t p = 0; p < kPixels; ++p) {
    const uint8_t i = WarpIndex(in.wave, in.warp[2 * p], in.warp[2 * p + 1], in.t);
    AddRamp(in.frame, 4 * p, in.ramp[Shaded(i, in.warp[kShadeBase + 2 * p])]);
  }
}

void DrawWarpShadedB(Intro& intro, int16_t phase) {
  const WarpInputs in = Inputs(intro, phase);
  for (uint32_t p = 0; p < kPixels; ++p) {
    const uint8_t i = MirroredIndex(in.wave, in.warp[2 * p], in.warp[2 * p + 1], in.t);
    AddRamp(in.frame, 4 * p, in.ramp[Shaded(i, in.warp[kShadeBase + 2 * p])]);
  }
}

void DrawPlasma(Intro& intro, int16_t phase) {
  const uint8_t* w = intro.tables.WaveTable.data();
  const uint32_t* ramp = intro.display.ColorRamp.data();
  uint8_t* frame = intro.blocks.FrameBuffer;
  const uint8_t t = static_cast<uint8_t>(phase);
  for (uint32_t r = 0; r < 50; ++r) {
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
