#pragma once
// The textured floor seen from a camera flying a looping, rolling path. The
// whole view is a function of the path position s; its low byte is the phase
// of the floor texture.
#include <algorithm>
#include <array>
#include <cstdint>

namespace q2 {

struct Intro;

// The floor texture's ramp index at texel (u, v) for texture phase p: four
// chained wave lookups, every index modulo 256.
inline uint8_t GroundTexel(const uint8_t* wave, uint8_t u, uint8_t v, uint8_t p) {
  const uint8_t i0 = static_cast<uint8_t>((wave[u] >> 1) + p - v);
  const uint8_t i1 = static_cast<uint8_t>(wave[i0] - p);
  const uint8_t i2 = static_cast<uint8_t>((wave[i1] >> 1) + u);
  return wave[i2];
}

// GroundTexel's ramp entries for one phase and ramp, regrouped so that a
// texel costs three table loads: the first lookup with the phase added, the
// middle two lookups chained (indexed by the first result minus v, unwrapped
// to 0..510), and the last lookup merged with the ramp (indexed by the middle
// result plus u, 0..382).
struct GroundTexture {
  std::array<uint8_t, 256> first;   // W[u] div 2 + p
  std::array<uint8_t, 511> middle;  // W[W[q - 255] - p] div 2
  std::array<uint32_t, 383> ramp;   // ramp[W[x]]

  // middle and ramp repeat with period 256 (their wave indices wrap), so
  // each is computed once per index and its tail copied.
  void Build(const uint8_t* wave, const uint32_t* color_ramp, uint8_t p) {
    for (uint32_t u = 0; u < first.size(); ++u) first[u] = static_cast<uint8_t>((wave[u] >> 1) + p);
    for (uint32_t q = 0; q < 256; ++q) {
      middle[q] = wave[static_cast<uint8_t>(wave[static_cast<uint8_t>(q - 255)] - p)] >> 1;
    }
    std::copy(middle.begin(), middle.begin() + (middle.size() - 256), middle.begin() + 256);
    for (uint32_t x = 0; x < 256; ++x) ramp[x] = color_ramp[wave[x]];
    std::copy(ramp.begin(), ramp.begin() + (ramp.size() - 256), ramp.begin() + 256);
  }
  uint32_t Entry(uint8_t u, uint8_t v) const { return EntryFlipped(u, 255u - v); }
  // The entry at (u, 255 - w), both below 256: a walk that keeps v flipped
  // saves a subtraction per texel.
  uint32_t EntryFlipped(uint32_t u, uint32_t w) const { return ramp[middle[first[u] + w] + u]; }
};

// Adds one floor view into the FrameBuffer through the current ColorRamp.
void DrawGroundPlane(Intro& intro, int16_t position);

}  // namespace q2
