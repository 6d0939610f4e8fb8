#pragma once
// The host's frame model: the program decides how long its passes take;
// the host captures the display as a camera would, taking at each capture
// moment the refresh the monitor shows then. Pictures and sound share the
// one machine clock.
#include <cstdint>

#include "host/run/host_options.h"
#include "pc/machine_clock.h"
#include "pc/refresh_clock.h"

namespace host {

// Machine time (PIT clocks) at which captured frame `frame` (counted from 0)
// begins, from the first capture moment; frame k covers
// [FrameStartClock(k), FrameStartClock(k + 1)). Exact integer arithmetic, so
// the capture never drifts from k / fps seconds by a clock.
constexpr uint64_t FrameStartClock(uint64_t frame, uint32_t fps) {
  return frame * pc::MachineClock::kHz / fps;
}

// Frames per second of machine time, numerator / denominator; with
// every_refresh the capture moments are the refreshes themselves.
struct CaptureRate {
  uint64_t numerator = kOfflineDefaultFps;
  uint64_t denominator = 1;
  bool every_refresh = false;
};

// The frame rate of the output (with --shutter the blended frames').
CaptureRate CaptureRateOf(const HostOptions& options);

// The capture moments of a run whose first capture is at or after `start`.
class CaptureClock {
 public:
  CaptureClock(CaptureRate rate, uint64_t start);
  // Machine time of capture moment k.
  uint64_t MomentOf(uint64_t k) const;

 private:
  CaptureRate rate_;
  uint64_t start_;          // fps: the first moment
  uint64_t first_refresh_;  // every refresh: the first refresh captured
};

}  // namespace host
