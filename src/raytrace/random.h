#pragma once
// The program's uniform pseudo-random generator. (Filled in with the
// raytracer work: a documented generator with a fixed seed.)
#include <cstdint>

namespace q2 {

class Random {
 public:
  // A uniform integer in 0..n-1 (0 when n is 0).
  uint32_t Below(uint32_t n);

 private:
  uint64_t state_ = 0x853C49E6748FEA9BULL;
};

}  // namespace q2
