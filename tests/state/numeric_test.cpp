/*
 * Checks the conversions from real to 32-bit and 16-bit integers against a table of edge cases,
 * then the clamp, power and division helpers on NaN, infinity and zero.
 */
#include "state/numeric.h"

#include <gtest/gtest.h>

#include <limits>

namespace q2 {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RealToInteger, BehavesAsTheCoprocessorWithExceptionsMasked) {
  struct Case {
    long double x;
    // Round takes ties to the even neighbour: 2.5 gives 2, 3.5 gives 4. The range check follows
    // rounding, so 2147483647.6 truncates to INT32_MAX but rounds to 2^31, which doesn't fit and
    // gives INT32_MIN.
    int32_t trunc, round;
  } cases[] = {{2.5L, 2, 2},
               {3.5L, 3, 4},
               {-2.5L, -2, -2},
               {-2.7L, -2, -3},
               {0.49999999999L, 0, 0},
               {2147483647.4L, 2147483647, 2147483647},
               {2147483647.6L, 2147483647, INT32_MIN},
               {2147483648.0L, INT32_MIN, INT32_MIN},
               {-2147483648.4L, INT32_MIN, INT32_MIN},
               {-2147483648.6L, INT32_MIN, INT32_MIN},
               {-2147483649.0L, INT32_MIN, INT32_MIN},
               {kNaN, INT32_MIN, INT32_MIN},
               {kInf, INT32_MIN, INT32_MIN},
               {-kInf, INT32_MIN, INT32_MIN},
               {1e30L, INT32_MIN, INT32_MIN}};
  for (const Case& c : cases) {
    EXPECT_EQ(Trunc(c.x), c.trunc) << static_cast<double>(c.x);
    EXPECT_EQ(Round(c.x), c.round) << static_cast<double>(c.x);
  }
  // The narrower results keep the low bits of the indefinite value, as the hardware's would.
  EXPECT_EQ(Low16(Trunc(kNaN)), 0);
  // 64000 * 256 is 0xFA0000, whose low 16 bits are 0.
  EXPECT_EQ(Low16Signed(Trunc(64000.0 * 256)), static_cast<int16_t>(64000 * 256 & 0xFFFF));
}

TEST(SharedHelpers, FollowIEEEComparisons) {
  EXPECT_EQ(Clamp01(-0.5f), 0.0f);
  EXPECT_EQ(Clamp01(std::numeric_limits<float>::infinity()), 1.0f);
  // NaN compares unequal even to itself, so EXPECT_EQ can't check it.
  EXPECT_TRUE(std::isnan(Clamp01(std::numeric_limits<float>::quiet_NaN())));
  // A plain pow gives NaN for a negative base with a fractional exponent.
  EXPECT_FLOAT_EQ(SignedPow(-8.0f, 1.0f / 3.0f), -2.0f);
  EXPECT_EQ(SignedPow(0.0f, 0.5f), 0.0f);
  EXPECT_EQ(SafeDivide(1, 0, 7), 7);
  // A NaN divisor selects the fallback, just as zero does.
  EXPECT_EQ(SafeDivide(1, kNaN, 7), 7);
  EXPECT_EQ(SafeDivide(1, 4, 7), 0.25);
}

}  // namespace
}  // namespace q2
