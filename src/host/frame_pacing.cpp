/*
 * Computes how much sound may be queued before the next frame, and how long a silent run waits.
 */
#include "host/frame_pacing.h"

#include <algorithm>

namespace host {

double AudioQueueTarget(double frame_seconds, uint32_t rate_hz) {
  const double device_seconds = rate_hz ? double(kAudioDeviceFrames) / rate_hz : 0.0;
  // At 44100 Hz and 1/60 s frames this is 0.045 - 0.0116 - 0.0167, about 0.017 s; at 1/30 s the
  // floor of 0.008 applies.
  return std::max(kMaxAudioLatencySeconds - device_seconds - frame_seconds, kMinAudioQueueSeconds);
}

double WallPacer::WaitSeconds(double machine_seconds, double wall_seconds) {
  const double due = machine_seconds + offset_;
  if (wall_seconds - due > kMaxWallLagSeconds) {
    offset_ += wall_seconds - due;
    return 0.0;
  }
  return std::max(due - wall_seconds, 0.0);
}

}  // namespace host
