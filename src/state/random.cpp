#include "state/random.h"

namespace q2 {

uint32_t Random::Next() {
  const uint64_t old = state_;
  state_ = old * kMultiplier + kIncrement;
  const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  const uint32_t rotation = static_cast<uint32_t>(old >> 59);
  return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
}

uint32_t Random::Below(uint32_t n) {
  if (n == 0) return 0;
  // Outputs below 2^32 mod n would make the low residues more likely.
  const uint32_t threshold = static_cast<uint32_t>(-n) % n;
  for (;;) {
    const uint32_t r = Next();
    if (r >= threshold) return r % n;
  }
}

}  // namespace q2
