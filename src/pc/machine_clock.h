#pragma once
// The machine's one clock. (Filled in with the sound work: advancing it
// delivers the timer interrupts due and renders the chip's audio between them.)
#include <cstdint>

namespace pc {

class MachineClock {
 public:
  uint64_t Now() const { return now_; }  // in PIT input clocks (1,193,182 Hz)

 private:
  uint64_t now_ = 0;
};

}  // namespace pc
