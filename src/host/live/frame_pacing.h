#pragma once
// How the live window follows the world. The program decides how much
// machine time a pass takes; the window runs a pass only while the machine
// is less than a lead ahead of the machine time being heard (the audio
// device's clock) or, silent, of the wall clock, and shows the refresh for
// the moment being heard.
#include <cstdint>

namespace host {

// The machine may be this far ahead of what is heard when a pass begins. A
// pass adds its whole time at once (a raytraced one FrameDelay and more), so
// the lead is what keeps the sound queued while the host computes the next
// pass.
inline constexpr double kMachineLeadSeconds = 0.05;
// SDL's device buffer, in sample frames (about 12 ms at 44.1 kHz).
inline constexpr int kAudioDeviceFrames = 512;
// A silent run more than this far behind the wall clock stops trying to
// catch up (the host was busy).
inline constexpr double kMaxWallLagSeconds = 0.25;

// The machine time being heard: the end of the sound handed to the device
// (sound_end, PIT clocks) less what is still queued and the device's buffer.
uint64_t HeardMachineTime(uint64_t sound_end, double queued_seconds, uint32_t rate_hz);

// Whether the next pass may begin at machine time now with `heard` heard.
inline bool MayRunPass(uint64_t now, uint64_t heard, uint64_t lead_clocks) {
  return now <= heard + lead_clocks;
}

// Pacing of a silent run: machine seconds run against wall seconds passed.
class WallPacer {
 public:
  // Seconds to wait before machine time machine_seconds (since the pacer
  // started) is due, given the wall seconds passed since then.
  double WaitSeconds(double machine_seconds, double wall_seconds);

 private:
  double offset_ = 0;  // wall lag forgiven so far
};

}  // namespace host
