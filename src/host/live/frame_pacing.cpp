/*
 * Works out which machine time is being heard, how long to sleep until the next moment, and
 * whether the device still plays.
 */
#include "host/live/frame_pacing.h"

#include <algorithm>

#include "pc/machine_clock.h"

namespace host {

uint64_t HeardMachineTime(uint64_t sound_end, double queued_seconds, uint32_t rate_hz) {
  const double device_seconds = rate_hz ? double(kAudioDeviceFrames) / rate_hz : 0.0;
  const uint64_t behind = pc::MachineClock::FromSeconds(queued_seconds + device_seconds);
  // Unsigned, so a larger delay must give 0 instead of wrapping.
  return sound_end > behind ? sound_end - behind : 0;
}

double PaceWaitSeconds(uint64_t heard, uint64_t due, double since_step) {
  if (due <= heard) return 0.0;
  // Due 20 ms ahead with the last step 5 ms ago waits 15 ms; 25 ms ago gives -5, raised to the 1
  // ms poll.
  const double ahead = double(due - heard) / pc::MachineClock::kHz - since_step;
  return std::clamp(ahead, kStepPollSeconds, kMaxPaceWaitSeconds);
}

bool AudioStallWatch::Playing(double taken_seconds, double now_seconds) {
  if (!seen_ || taken_seconds > taken_) {
    seen_ = true;
    taken_ = taken_seconds;
    progress_ = now_seconds;
    return true;
  }
  const double allowed = taken_ >= kAudioStartedSeconds ? kAudioStallSeconds : kAudioStartSeconds;
  return now_seconds - progress_ <= allowed;
}

double WallPacer::WaitSeconds(double machine_seconds, double wall_seconds) {
  const double due = machine_seconds + offset_;
  if (wall_seconds - due > kMaxWallLagSeconds) {
    // At machine 10 s and wall 10.4 s the 0.4 s lag is forgiven; machine 10.02 s is then due at
    // wall 10.42 s.
    offset_ += wall_seconds - due;
    return 0.0;
  }
  return std::max(due - wall_seconds, 0.0);
}

}  // namespace host
