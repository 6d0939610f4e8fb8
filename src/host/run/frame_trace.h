#pragma once
// --trace-frames: one line per pass of the program's main loop, space
// separated, after a header line that begins with '#' and names the columns:
// the machine time at the end of the pass in milliseconds, SceneClock,
// RayWeight, RaysTraced and TimerTickCount.
#include <cstdint>
#include <string>

namespace host {

struct PassRecord {
  uint64_t machine_time = 0;  // PIT clocks at the end of the pass
  float scene_clock = 0;
  float ray_weight = 0;
  int32_t rays_traced = 0;  // 0 for a pass whose raytracer traced nothing
  uint32_t timer_ticks = 0;
};

inline constexpr const char* kFrameTraceHeader =
    "# machine_ms scene_clock ray_weight rays_traced timer_ticks";

// One line of the trace, without its line end.
std::string FrameTraceLine(const PassRecord& pass);

}  // namespace host
