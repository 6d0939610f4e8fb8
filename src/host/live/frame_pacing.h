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

// Between two moments that need it (a picture's moment heard, the next pass
// allowed) the window sleeps, woken early only by its events: this long
// until `due` is heard, `heard` being heard now. The audio device's clock
// moves a buffer at a time, last `since_step` wall seconds ago (0 for the
// wall clock, which moves smoothly): its next step is expected
// `due - heard - since_step` from now, and looked for every
// kStepPollSeconds once it is overdue. At most kMaxPaceWaitSeconds, so a
// device that stops is noticed.
inline constexpr double kStepPollSeconds = 0.001;
inline constexpr double kMaxPaceWaitSeconds = 0.05;
double PaceWaitSeconds(uint64_t heard, uint64_t due, double since_step);

// Whether the audio device still plays, from the sound it has taken so far.
// A device that stops must not stop the window: after kAudioStallSeconds
// without taking any, the run goes on silent on the wall clock. A new stream
// may take its first buffers at once and then wait a second or two for the
// sound server to start it (PulseAudio does, adjusting its latency): until
// it has taken kAudioStartedSeconds of sound it has kAudioStartSeconds.
inline constexpr double kAudioStallSeconds = 1.0;
inline constexpr double kAudioStartSeconds = 5.0;
inline constexpr double kAudioStartedSeconds = 0.25;

class AudioStallWatch {
 public:
  // taken_seconds: the sound the device has taken since it opened; now: the
  // wall clock in seconds. False once the device has stopped playing.
  bool Playing(double taken_seconds, double now_seconds);

 private:
  bool seen_ = false;
  double taken_ = 0;     // as last seen
  double progress_ = 0;  // when it last grew (or was first seen)
};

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
