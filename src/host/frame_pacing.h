#pragma once
// When the live window may go on to the next frame. The machine clock runs
// one frame of machine time per frame (1/fps seconds, or with fps 0 as much
// as the host's time has moved on), and the host keeps it level with real
// time: with sound, by keeping the audio device's queue short; silent, by
// the wall clock.
#include <cstdint>

namespace host {

// The sound may run at most this far ahead of what is heard.
inline constexpr double kMaxAudioLatencySeconds = 0.045;
// SDL's device buffer, in sample frames (about 12 ms at 44.1 kHz).
inline constexpr int kAudioDeviceFrames = 512;
// Never let the queue run drier than this before adding a frame.
inline constexpr double kMinAudioQueueSeconds = 0.008;
// A silent run more than this far behind the wall clock stops trying to
// catch up (the host was busy; every frame is still shown).
inline constexpr double kMaxWallLagSeconds = 0.25;

// The queue level (seconds of queued sound) at or below which the next
// frame's sound of frame_seconds may be added, keeping the total latency
// (queue plus the device buffer) within kMaxAudioLatencySeconds.
double AudioQueueTarget(double frame_seconds, uint32_t rate_hz);

// Pacing of a silent run: machine seconds run against wall seconds passed.
class WallPacer {
 public:
  // Seconds to wait before the frame that ends at machine_seconds (since the
  // pacer started) may be shown, given the wall seconds passed since then.
  double WaitSeconds(double machine_seconds, double wall_seconds);

 private:
  double offset_ = 0;  // wall lag forgiven so far
};

}  // namespace host
