#pragma once
// The textured floor seen from a camera flying a looping, rolling path. The
// whole view is a function of the path position s; its low byte is the phase
// of the floor texture.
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

// Adds one floor view into the FrameBuffer through the current ColorRamp.
void DrawGroundPlane(Intro& intro, int16_t position);

}  // namespace q2
