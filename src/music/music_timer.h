#pragma once
// The music timer: the PIT at about 1000 interrupts a second drives the song
// ticks through a quarter-interrupt accumulator and passes about 18.2
// interrupts a second on to the previous handler.
#include <cstdint>

#include "pc/cpu_frame.h"

namespace q2 {

inline constexpr uint16_t kTimerDivisor = 1193;  // 1,193,182 / 1193 = 1000.15 Hz
inline constexpr uint16_t kStoppedDivisor = 0xFFFF;
inline constexpr uint8_t kTimerMode = 0x36;  // channel 0, low then high byte, mode 3, binary

// The interrupt service routine for vector 8; context is the Intro.
void MusicTimerHandler(void* context, pc::CpuFrame& frame);

}  // namespace q2
