#pragma once
// Scene time against song ticks, as the program's own clock relates them:
// SceneClock is MusicTickCount / 6 / 64, a unit a pattern.
#include <cstdint>

#include "state/loop_state.h"

namespace host {

using q2::kRowsPerPattern;
using q2::kTicksPerPattern;
using q2::kTicksPerRow;

// The scene clock the program derives from a tick count: ticks / 6 / 64 in
// double, rounded to single.
inline float SceneClockOfTicks(int32_t ticks) {
  return static_cast<float>(static_cast<double>(ticks) / kTicksPerRow / kRowsPerPattern);
}

// Where a seek to scene time t lands: the row that holds t, and the exact
// tick count of its start.
struct SeekPoint {
  uint16_t order = 0;
  uint16_t row = 0;
  int32_t tick = 0;  // order * kTicksPerPattern + row * kTicksPerRow
};

// t in [0, 1000] (the host option's range).
SeekPoint SeekPointFor(double t);

}  // namespace host
