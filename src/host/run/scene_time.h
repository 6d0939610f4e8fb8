#pragma once
// Scene time against song ticks, as the program's own clock relates them:
// SceneClock is MusicTickCount / 6 / 64, a unit a pattern.
#include <cstdint>

namespace host {

// The scene clock counts a pattern, its unit, as 64 rows of six song ticks.
inline constexpr int32_t kTicksPerRow = 6;
inline constexpr int32_t kRowsPerPattern = 64;
inline constexpr int32_t kTicksPerPattern = kTicksPerRow * kRowsPerPattern;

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
