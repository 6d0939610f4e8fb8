#pragma once
// The program's uniform pseudo-random generator, shared by the raytracer's
// candidate seed and the frame code's greeting positions. It is the
// permuted congruential generator PCG32 (XSH RR variant: a 64-bit linear
// congruential state, output the top bits xor-shifted and rotated), started
// from a fixed state and stream, never from the clock, so every run of the
// presentation draws the same sequence.
#include <cstdint>

namespace q2 {

class Random {
 public:
  // A uniform integer in 0..n-1 (0 when n is 0), without modulo bias.
  uint32_t Below(uint32_t n);

  // The next 32 output bits.
  uint32_t Next();

  // The generator's whole state, for save states.
  uint64_t State() const { return state_; }
  void SetState(uint64_t state) { state_ = state; }

 private:
  static constexpr uint64_t kMultiplier = 6364136223846793005ULL;
  static constexpr uint64_t kIncrement = 0xDA3E39CB94B95BDBULL;  // odd: selects the stream
  uint64_t state_ = 0x853C49E6748FEA9BULL;
};

}  // namespace q2
