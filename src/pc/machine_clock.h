#pragma once
// The machine's one clock, in PIT input clocks (1,193,182 per second).
// Advancing it to a time delivers every timer interrupt due before that time,
// at its moment, and renders the sound chip's output in between into the
// machine's AudioOut, so a register write made by a handler affects the
// samples from its moment on. Without the chip on the bus the output is
// silence at 44,100 Hz, so a recording keeps its length.
#include <cstdint>

namespace pc {

class Pc;

class MachineClock {
 public:
  static constexpr uint64_t kHz = 1193182;
  static constexpr uint32_t kSilentRateHz = 44100;

  uint64_t Now() const { return now_; }
  void AdvanceTo(Pc& pc, uint64_t t);
  // Seconds as clocks, rounded down.
  static uint64_t FromSeconds(double seconds) { return static_cast<uint64_t>(seconds * kHz); }
  // Output frames produced since the machine started.
  uint64_t FramesProduced() const { return epoch_frames_ + frames_since_epoch_; }

 private:
  // Output frames due at clock t under the present rate.
  uint64_t FramesDueAt(uint64_t t) const;
  void RenderAudioTo(Pc& pc, uint64_t t);

  uint64_t now_ = 0;
  // The output rate is rate_numerator_ / rate_denominator_ Hz from clock
  // epoch_clock_ on, with epoch_frames_ produced before it.
  uint64_t epoch_clock_ = 0;
  uint64_t epoch_frames_ = 0;
  uint64_t frames_since_epoch_ = 0;
  uint32_t rate_numerator_ = kSilentRateHz;
  uint32_t rate_denominator_ = 1;
};

}  // namespace pc
