#include "raytrace/random.h"

namespace q2 {

// Placeholder until the raytracer's generator lands: a 64-bit LCG's top bits.
uint32_t Random::Below(uint32_t n) {
  state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
  if (n == 0) return 0;
  return static_cast<uint32_t>(((state_ >> 32) * n) >> 32);
}

}  // namespace q2
