/*
 * Formats one pass record as a single line of text, with its clock count turned into milliseconds.
 */
#include "host/run/frame_trace.h"

#include <cstdio>

#include "pc/machine_clock.h"

namespace host {

std::string FrameTraceLine(const PassRecord& pass) {
  char line[160];
  // The cast to double comes first, so the division keeps fractions.
  std::snprintf(line, sizeof line, "%.3f %.6g %.6g %d %u",
                static_cast<double>(pass.machine_time) * 1000.0 / pc::MachineClock::kHz,
                static_cast<double>(pass.scene_clock), static_cast<double>(pass.ray_weight),
                pass.rays_traced, pass.timer_ticks);
  return line;
}

}  // namespace host
