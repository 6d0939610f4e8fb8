#pragma once
// The main loop's own state.
#include <cstdint>

#include "state/module_image.h"

namespace q2 {

// SceneClock counts patterns of kRowsPerPattern rows of six song ticks:
// MusicTickCount / 6 / 64, whatever the song's own speed.
inline constexpr int32_t kTicksPerRow = 6;
inline constexpr int32_t kTicksPerPattern = kTicksPerRow * kRowsPerPattern;

struct LoopState {
  float SceneClock = 0.0f;
  float PrevSceneClock = 0.0f;
};

}  // namespace q2
