#pragma once
// The curve from a channel value to an output level shared by both display
// paths: a steep rise through a colour's own ramp up to value 116, then a slow
// climb towards white. The paths differ only in the scale factors.
#include <array>
#include <cstdint>

namespace q2 {

struct ChannelCurve {
  float low_scale;   // levels for values 0..116: sqrt(3 p) x low_scale
  float high_scale;  // values 117..255: sqrt(1.5 p - 0.5) x high_scale + high_offset
  float high_offset;
};

inline constexpr ChannelCurve kFakeTruecolorCurve{63.0f, 21.0f, 63.0f};
inline constexpr ChannelCurve kHiColorCurve{180.0f, 76.0f, 179.0f};

// p = SignedPow(i / 255, 1.4) for each value i, every intermediate rounded to
// a single, each level truncated.
std::array<uint8_t, 256> BuildChannelMap(const ChannelCurve& curve);

}  // namespace q2
