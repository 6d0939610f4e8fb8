#pragma once
// The size of the composed picture and of the raytracer's picture, in pixels.
#include <cstdint>

namespace q2 {

inline constexpr int16_t kImageWidth = 160;
inline constexpr int16_t kImageHeight = 100;

}  // namespace q2
