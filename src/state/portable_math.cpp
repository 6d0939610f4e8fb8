#include "state/portable_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "state/numeric.h"

namespace q2 {
namespace {

// fdlibm's constants (as in musl): 2/pi, and pi/2 in three 33-bit parts,
// each with the rest of pi/2 after it.
constexpr double kToInt = 6755399441055744.0;  // 1.5 / DBL_EPSILON: adding it rounds to an integer
constexpr double kPiOver4 = 0x1.921fb54442d18p-1;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPio2_1 = 1.57079632673412561417e+00;
constexpr double kPio2_1t = 6.07710050650619224932e-11;
constexpr double kPio2_2 = 6.07710050630396597660e-11;
constexpr double kPio2_2t = 2.02226624879595063154e-21;
constexpr double kPio2_3 = 2.02226624871116645580e-21;
constexpr double kPio2_3t = 8.47842766036889956997e-32;
// Beyond 2^20 pi/2 the three parts no longer suffice.
constexpr double kMediumLimit = 0x1.921fb54442d18p+20;

int Exponent(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return static_cast<int>(bits >> 52 & 0x7FF);
}

// x = n pi/2 + y0 + y1 with |y0 + y1| <= pi/4 (to rounding); returns n.
int32_t ReduceByHalfPi(double x, double& y0, double& y1) {
  if (!(std::fabs(x) < kMediumLimit)) {
    // Far beyond anything the program asks for: an exact remainder of the
    // double nearest 2 pi, coarse but the same everywhere.
    x = std::fmod(x, 2 * std::numbers::pi);
  }
  double fn = x * kTwoOverPi + kToInt - kToInt;
  int32_t n = Trunc(fn);  // fn is a whole number
  double r = x - fn * kPio2_1;
  double w = fn * kPio2_1t;
  if (r - w < -kPiOver4) {
    --n;
    fn -= 1;
    r = x - fn * kPio2_1;
    w = fn * kPio2_1t;
  } else if (r - w > kPiOver4) {
    ++n;
    fn += 1;
    r = x - fn * kPio2_1;
    w = fn * kPio2_1t;
  }
  y0 = r - w;
  const int ex = Exponent(x);
  if (ex - Exponent(y0) > 16) {  // cancellation: a second part
    double t = r;
    w = fn * kPio2_2;
    r = t - w;
    w = fn * kPio2_2t - ((t - r) - w);
    y0 = r - w;
    if (ex - Exponent(y0) > 49) {  // and a third
      t = r;
      w = fn * kPio2_3;
      r = t - w;
      w = fn * kPio2_3t - ((t - r) - w);
      y0 = r - w;
    }
  }
  y1 = (r - y0) - w;
  return n;
}

// sin(x + y) for |x| <= pi/4, y the tail of x (tailless: x alone).
double KernelSin(double x, double y, bool tailless) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double z = x * x, w = z * z;
  const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
  const double v = z * x;
  if (tailless) return x + v * (S1 + z * r);
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x| <= pi/4.
double KernelCos(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = x * x, w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z;
  const double one_minus = 1.0 - hz;
  return one_minus + (((1.0 - one_minus) - hz) + (z * r - x * y));
}

}  // namespace

double Sin(double x) {
  if (!std::isfinite(x)) return x - x;  // NaN
  if (std::fabs(x) <= kPiOver4) {
    if (std::fabs(x) < 0x1p-26) return x;
    return KernelSin(x, 0.0, true);
  }
  double y0, y1;
  switch (ReduceByHalfPi(x, y0, y1) & 3) {
    case 0:
      return KernelSin(y0, y1, false);
    case 1:
      return KernelCos(y0, y1);
    case 2:
      return -KernelSin(y0, y1, false);
    default:
      return -KernelCos(y0, y1);
  }
}

double Cos(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) <= kPiOver4) {
    if (std::fabs(x) < 0x1.6a09ep-27) return 1.0;
    return KernelCos(x, 0.0);
  }
  double y0, y1;
  switch (ReduceByHalfPi(x, y0, y1) & 3) {
    case 0:
      return KernelCos(y0, y1);
    case 1:
      return -KernelSin(y0, y1, false);
    case 2:
      return -KernelCos(y0, y1);
    default:
      return KernelSin(y0, y1, false);
  }
}

}  // namespace q2
