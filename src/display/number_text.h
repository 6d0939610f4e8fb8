#pragma once
// Numbers as text and back, as the option parser and the overlays need them.
#include <cstdint>
#include <string>
#include <string_view>

namespace q2 {

// Decimal, blank-padded on the left to width.
std::string IntToStr(int32_t value, int width);
// Fixed point with `decimals` digits, rounded to nearest with ties to even.
std::string RealToStr(double value, int width, int decimals);
// Decimal or $hexadecimal, optional sign after leading blanks; 0 for anything
// malformed or outside the signed 32-bit range.
int32_t StrToInt(std::string_view text);

}  // namespace q2
