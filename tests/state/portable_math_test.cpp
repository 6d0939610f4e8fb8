// Sine and cosine of the program's own, the same on every target: within one
// unit in the last place of the C library's (glibc's are within one of the
// true value too), exactly odd and even, and NaN where the library gives NaN.
#include "state/portable_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace q2 {
namespace {

int64_t UlpsApart(double a, double b) {
  const auto ordered = [](double v) {
    const int64_t i = std::bit_cast<int64_t>(v);
    return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
  };
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// A sweep over the arguments the program uses (scene times, angles, floor
// positions up to a few thousand), the neighbourhoods of multiples of pi/2
// where the reduction cancels, tiny and huge arguments.
std::vector<double> Arguments() {
  std::vector<double> xs;
  for (int i = -200000; i <= 200000; ++i) xs.push_back(i * 0.0173);
  for (int k = -2000; k <= 2000; ++k) {
    const double m = k * std::numbers::pi / 2;
    for (int u = -3; u <= 3; ++u) xs.push_back(std::nextafter(m, u < 0 ? -1e9 : 1e9) + u * 1e-15);
  }
  for (double x : {1e-30, 3e-9, 0.7853981633974483, 0.7853981633974484, 1e5, 123456.789, 1e6})
    xs.push_back(x);
  return xs;
}

TEST(PortableMath, SineAndCosineAreWithinOneUlpOfTheLibrary) {
  int64_t worst_sin = 0, worst_cos = 0;
  for (double x : Arguments()) {
    worst_sin = std::max(worst_sin, UlpsApart(Sin(x), std::sin(x)));
    worst_cos = std::max(worst_cos, UlpsApart(Cos(x), std::cos(x)));
  }
  EXPECT_LE(worst_sin, 1);
  EXPECT_LE(worst_cos, 1);
}

TEST(PortableMath, SineIsOddAndCosineEven) {
  for (double x : Arguments()) {
    ASSERT_EQ(std::bit_cast<uint64_t>(Sin(-x)), std::bit_cast<uint64_t>(-Sin(x))) << x;
    ASSERT_EQ(Cos(-x), Cos(x)) << x;
  }
}

TEST(PortableMath, SpecialArguments) {
  EXPECT_EQ(std::bit_cast<uint64_t>(Sin(-0.0)), std::bit_cast<uint64_t>(-0.0));
  EXPECT_EQ(Cos(0.0), 1.0);
  EXPECT_EQ(Sin(1e-300), 1e-300);
  for (double x :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(Sin(x))) << x;
    EXPECT_TRUE(std::isnan(Cos(x))) << x;
  }
}

}  // namespace
}  // namespace q2
