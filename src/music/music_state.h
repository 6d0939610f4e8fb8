#pragma once
// State of the music subsystem: the sound card driver, the module, the
// sequencer and the timer's counters. (Filled in with the sound work.)
#include <cstdint>

namespace q2 {

struct MusicState {
  uint16_t GusBasePort = 0x200;
  uint8_t ModuleLoadFailed = 0;
  int32_t MusicTickCount = 0;
  uint32_t TimerTickCount = 0;
  uint8_t MusicPaused = 0;
  uint8_t SongEnded = 0;
};

}  // namespace q2
