#include "host/live/seek_progress_show.h"

#include <algorithm>

#include "state/numeric.h"

namespace host {

bool SeekProgressShow::Due(double now) {
  if (now - start_ < delay_) return false;
  if (last_ && now - *last_ < kSeekProgressRedrawSeconds) return false;
  last_ = now;
  return true;
}

std::string SeekProgressText(double share) {
  // Whole percent, rounded down: 100 % only once the way is done.
  const int32_t percent = q2::Trunc(std::clamp(share, 0.0, 1.0) * 100.0);
  return "seeking " + std::to_string(percent) + " %";
}

}  // namespace host
