/*
 * Moves the viewer's level in clamped steps and scales samples by a level in integer arithmetic.
 */
#include "host/live/volume.h"

#include <algorithm>

namespace host {

void Volume::Step(int steps) {
  percent = std::clamp(percent + steps * kVolumeStepPercent, 0, 100);
  muted = false;
}

std::string Volume::Text() const {
  return muted ? "muted" : "volume " + std::to_string(percent) + " %";
}

void ApplyVolume(std::vector<int16_t>& samples, int level_percent) {
  if (level_percent >= 100) return;
  const int32_t level = std::max(level_percent, 0);
  // The product needs 32 bits; -101 at level 50 is -5050 / 100 = -50.
  for (int16_t& s : samples) s = static_cast<int16_t>(int32_t{s} * level / 100);
}

}  // namespace host
