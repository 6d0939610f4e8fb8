#pragma once
// Real arithmetic conventions shared by every subsystem.
//
// Reals are IEEE: a division by zero gives an infinity, an invalid operation
// a NaN, and NaN compares false with everything. Values the program stores as
// singles are float; intermediates are double, never long double, whose
// width differs between targets (80-bit on x86, 128-bit in software on
// WebAssembly), so every build computes the same bits. Every
// real-to-integer conversion goes through Trunc or Round, which behave as the
// x87's FIST does with exceptions masked: NaN or a value outside the signed
// 32-bit range gives 0x80000000. Callers then keep the low 16 or 8 bits where
// they need a narrower integer (Low16, Low8).
#include <cmath>
#include <cstdint>
#include <limits>

namespace q2 {

inline constexpr int32_t kIntegerIndefinite = std::numeric_limits<int32_t>::min();

// Towards zero.
template <typename Real>
inline int32_t Trunc(Real x) {
  const double v = static_cast<double>(x);
  if (!(v > -2147483649.0 && v < 2147483648.0)) return kIntegerIndefinite;
  return static_cast<int32_t>(v);
}

// To nearest, ties to even.
template <typename Real>
inline int32_t Round(Real x) {
  const double v = static_cast<double>(x);
  if (!(v > -2147483649.0 && v < 2147483648.0)) return kIntegerIndefinite;
  const long r = std::lrint(v);  // the default rounding mode: nearest, ties to even
  if (r < INT32_MIN || r > INT32_MAX) return kIntegerIndefinite;
  return static_cast<int32_t>(r);
}

inline uint16_t Low16(int32_t v) {
  return static_cast<uint16_t>(static_cast<uint32_t>(v));
}
inline int16_t Low16Signed(int32_t v) {
  return static_cast<int16_t>(Low16(v));
}
inline uint8_t Low8(int32_t v) {
  return static_cast<uint8_t>(static_cast<uint32_t>(v));
}

// A single limited to [0, 1]; +inf gives 1; NaN passes through (both tests fail).
inline float Clamp01(float x) {
  if (x < 0.0f) return 0.0f;
  if (x > 1.0f) return 1.0f;
  return x;
}

// exp(p ln x) for x > 0, -exp(p ln -x) for x < 0, 0 otherwise.
inline float SignedPow(float x, float p) {
  const double lx = x, lp = p;
  if (x > 0.0f) return static_cast<float>(std::exp(lp * std::log(lx)));
  if (x < 0.0f) return static_cast<float>(-std::exp(lp * std::log(-lx)));
  return 0.0f;
}

// a / b, or the fallback when b is 0 or not comparable with 0 (NaN).
inline double SafeDivide(double a, double b, double fallback) {
  return (b == 0.0 || std::isnan(b)) ? fallback : a / b;
}

}  // namespace q2
