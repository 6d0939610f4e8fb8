// The shared pseudo-random generator.
#include "state/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace q2 {
namespace {

TEST(Random, SameSequenceInEveryRun) {
  Random a, b;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Below(65535), b.Below(65535));
}

TEST(Random, StaysInRange) {
  Random r;
  EXPECT_EQ(r.Below(0), 0u);
  EXPECT_EQ(r.Below(1), 0u);
  for (const uint32_t n : {2u, 72u, 100u, 65535u, 0x80000001u, 0xFFFFFFFFu}) {
    for (int i = 0; i < 2000; ++i) ASSERT_LT(r.Below(n), n) << n;
  }
}

TEST(Random, IsUniform) {
  // 100 bins, 100,000 draws: each bin holds 1000 +- about 32; a chi-square
  // above 160 (99 degrees of freedom) happens by chance far below once in
  // ten thousand.
  Random r;
  std::array<int, 100> bins{};
  for (int i = 0; i < 100000; ++i) ++bins[r.Below(100)];
  double chi = 0;
  for (const int count : bins) chi += (count - 1000.0) * (count - 1000.0) / 1000.0;
  EXPECT_LT(chi, 160.0);
  // A range of three quarters of 2^32 shows a modulo bias at once: the lowest
  // third of the results would come twice as often (one half instead of 1/3).
  int low = 0;
  for (int i = 0; i < 20000; ++i) low += r.Below(0xC0000000u) < 0x40000000u;
  EXPECT_NEAR(low, 20000 / 3, 300);
}

}  // namespace
}  // namespace q2
