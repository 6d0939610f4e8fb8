/*
 * Pins the text forms of numbers in both directions: parsing with StrToInt, and printing with
 * IntToStr and RealToStr, which pad on the left to a minimum width.
 */
#include "display/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace q2 {
namespace {

// Leading spaces are skipped, but a tab or a trailing space makes the text invalid. Invalid or
// out-of-range text gives 0, so a caller cannot tell it from a real zero; $FFFFFFFF does not wrap
// to -1.
TEST(StrToInt, ReadsDecimalAndDollarHex) {
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"$e0", 224},       {"$E0", 224},
      {"224", 224},       {" -5", -5},
      {"12x", 0},         {"", 0},
      {"$", 0},           {"-", 0},
      {"+7", 7},          {"   $60", 96},
      {"-$10", -16},      {"2147483647", 2147483647},
      {"2147483648", 0},  {"-2147483648", INT32_MIN},
      {"-2147483649", 0}, {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", 0},   {"99999999999999999999", 0},
      {"5 ", 0},          {"\t5", 0},
      {"$g", 0},          {"0x10", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(StrToInt(text), value) << '"' << text << '"';
}

TEST(IntToStr, PadsOnTheLeftToTheWidth) {
  EXPECT_EQ(IntToStr(1234, 0), "1234");
  EXPECT_EQ(IntToStr(-7, 3), " -7");
  EXPECT_EQ(IntToStr(0, 0), "0");
  EXPECT_EQ(IntToStr(INT32_MIN, 0), "-2147483648");
  // A negative width acts like no padding.
  EXPECT_EQ(IntToStr(5, -3), "5");
}

// 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digits 12 and 38.
// A negative value that rounds to zero loses its sign.
TEST(RealToStr, RoundsToTheDecimalsWithTiesToEven) {
  EXPECT_EQ(RealToStr(3, 0, 2), "3.00");
  EXPECT_EQ(RealToStr(12.5, 0, 2), "12.50");
  EXPECT_EQ(RealToStr(0.125, 0, 2), "0.12");
  EXPECT_EQ(RealToStr(0.375, 0, 2), "0.38");
  EXPECT_EQ(RealToStr(-1.5, 6, 1), "  -1.5");
  EXPECT_EQ(RealToStr(-0.001, 0, 2), "0.00");
  EXPECT_EQ(RealToStr(2.5, 0, 0), "2");
}

}  // namespace
}  // namespace q2
