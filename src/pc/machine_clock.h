#pragma once
// The machine's one clock, in PIT input clocks (1,193,182 per second).
// Advancing it to a time delivers every timer interrupt due before that time,
// at its moment, and renders the sound chip's output in between into the
// machine's AudioOut, so a register write made by a handler affects the
// samples from its moment on. (Filled in with the sound work.)
#include <cstdint>

namespace pc {

class Pc;

class MachineClock {
 public:
  static constexpr uint64_t kHz = 1193182;

  uint64_t Now() const { return now_; }
  void AdvanceTo(Pc& pc, uint64_t t);
  // Seconds as clocks, rounded down.
  static uint64_t FromSeconds(double seconds) { return static_cast<uint64_t>(seconds * kHz); }

 private:
  uint64_t now_ = 0;
};

}  // namespace pc
