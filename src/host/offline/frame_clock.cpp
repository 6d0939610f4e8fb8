/*
 * Maps a capture index to machine time, along the refreshes or in even steps from the start.
 */
#include "host/offline/frame_clock.h"

namespace host {

CaptureRate CaptureRateOf(const HostOptions& options) {
  if (options.every_refresh && !options.shutter) {
    return {pc::RefreshClock::kRateNumerator, pc::RefreshClock::kRateDenominator, true};
  }
  return {static_cast<uint64_t>(options.fps.value_or(kOfflineDefaultFps)), 1, false};
}

CaptureClock::CaptureClock(CaptureRate rate, uint64_t start)
    : rate_(rate), start_(start), first_refresh_(pc::RefreshClock::FirstAtOrAfter(start)) {}

uint64_t CaptureClock::MomentOf(uint64_t k) const {
  if (rate_.every_refresh) return pc::RefreshClock::At(first_refresh_ + k);
  // Multiplied before dividing, so rounding never adds up: at 60/1, k = 60 gives exactly start_ +
  // kHz.
  return start_ + k * pc::MachineClock::kHz * rate_.denominator / rate_.numerator;
}

}  // namespace host
