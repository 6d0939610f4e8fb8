#pragma once
// The host's frame model: each pass of the program's main loop takes exactly
// 1/fps seconds of machine time, so every composed frame is shown (or
// encoded) once, and pictures and sound share the one machine clock.
#include <cstdint>

#include "pc/machine_clock.h"

namespace host {

// Machine time (PIT clocks) at which frame `frame` (counted from 0) begins;
// frame k covers [FrameStartClock(k), FrameStartClock(k + 1)). Exact integer
// arithmetic, so the clock never drifts from k / fps seconds by a clock.
constexpr uint64_t FrameStartClock(uint64_t frame, uint32_t fps) {
  return frame * pc::MachineClock::kHz / fps;
}

// Song ticks per scene clock unit (six ticks a row, 64 rows a pattern).
inline constexpr int32_t kTicksPerSceneUnit = 6 * 64;

// Where --from T seeks: the row that holds scene time T, and the exact tick
// count of its start.
struct SeekPoint {
  uint16_t order = 0;
  uint16_t row = 0;
  int32_t tick = 0;  // order * 384 + row * 6
};

// t in [0, 1000] (the host option's range).
SeekPoint SeekPointFor(double t);

// The scene clock the program derives from a tick count: ticks / 6 / 64 in
// double, rounded to single.
inline float SceneClockOfTicks(int32_t ticks) {
  return static_cast<float>(static_cast<double>(ticks) / 6.0 / 64.0);
}

}  // namespace host
