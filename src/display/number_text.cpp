/*
 * Turns integers and reals into blank-padded text and parses decimal or $hexadecimal back, with 0
 * as the parser's one failure result.
 */
#include "display/number_text.h"

#include <cstdio>

namespace q2 {
namespace {

std::string PadLeft(std::string s, int width) {
  // The sign test must come first, since a negative width cast to size_t would be huge. Longer
  // text is kept whole.
  if (width > 0 && s.size() < static_cast<size_t>(width))
    s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace

std::string IntToStr(int32_t value, int width) {
  return PadLeft(std::to_string(value), width);
}

std::string RealToStr(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  // With 30 decimals even the largest double, 309 digits before the point, fits the buffer with
  // its sign and terminator.
  if (decimals > 30) decimals = 30;
  // printf rounds the exact binary value, ties to even, which is what we want.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string s = buffer;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);  // no "-0.00"
  return PadLeft(s, width);
}

int32_t StrToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Empty text, blanks alone, a lone sign or a lone $ end here.
  if (i == text.size()) return 0;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    magnitude = magnitude * base + digit;
    // 2,147,483,648 must pass because its negative is valid; the positive is refused below.
    // Checking at each digit also keeps long input from overflowing the 64-bit magnitude.
    if (magnitude > 2147483648LL) return 0;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > 2147483647LL) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace q2
