#pragma once
// The display's refresh: the 25.175 MHz dot clock over 800 dots a line and
// 449 lines a frame, 25,175,000 / 359,200 = 3,146,875 / 44,900 (about
// 70.086) refreshes a second, counted from power-on. Refresh k begins at
// machine time floor(k x 1,193,182 x 359,200 / 25,175,000) PIT clocks, exact
// integer arithmetic, so the refresh never drifts against the timer. At
// that moment the monitor takes the whole picture from the registers and
// video memory as they stand (a page flip shows from the next refresh).
#include <cstdint>

namespace pc {

struct RefreshClock {
  static constexpr uint64_t kDotClockHz = 25'175'000;
  static constexpr uint64_t kDotsPerFrame = 800 * 449;
  // One refresh in PIT clocks: kNumerator / kDenominator (reduced).
  static constexpr uint64_t kNumerator = 2'142'954'872;  // 1,193,182 x 359,200 / 200
  static constexpr uint64_t kDenominator = 125'875;      // 25,175,000 / 200
  static_assert(kNumerator * 200 == 1'193'182 * kDotsPerFrame);
  static_assert(kDenominator * 200 == kDotClockHz);
  // Refreshes a second as a fraction: 3,146,875 / 44,900.
  static constexpr uint64_t kRateNumerator = 3'146'875;
  static constexpr uint64_t kRateDenominator = 44'900;
  static_assert(kRateNumerator * kDotsPerFrame == kDotClockHz * kRateDenominator);

  // Machine time at which refresh k begins.
  static constexpr uint64_t At(uint64_t k) { return k * kNumerator / kDenominator; }
  // The first refresh that begins at time t or later.
  static constexpr uint64_t FirstAtOrAfter(uint64_t t) {
    return (t * kDenominator + kNumerator - 1) / kNumerator;
  }
  // The refresh on the screen at time t (the last one begun at or before t).
  static constexpr uint64_t ShownAt(uint64_t t) {
    return ((t + 1) * kDenominator - 1) / kNumerator;
  }
};

}  // namespace pc
