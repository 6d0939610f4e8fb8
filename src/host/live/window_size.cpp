/*
 * Fits 4:3 rectangles by cross-multiplying in 64 bits, which avoids both overflow and a rounded
 * ratio.
 */
#include "host/live/window_size.h"

#include <algorithm>
#include <cstdint>

namespace host {

ViewRect FitFourByThree(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  ViewRect r;
  if (int64_t{width} * 3 >= int64_t{height} * 4) {  // wider than 4:3: bars left and right
    r.height = height;
    r.width = static_cast<int>(int64_t{height} * 4 / 3);
  } else {
    r.width = width;
    r.height = static_cast<int>(int64_t{width} * 3 / 4);
  }
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

// A usable 1920 x 1080 shrinks to 1728 x 972 and gives 1296 x 972; anything under 320 x 240 is
// treated as that size.
ViewRect DefaultWindowSize(int usable_width, int usable_height) {
  const ViewRect fit =
      FitFourByThree(std::max(usable_width, 320) * 9 / 10, std::max(usable_height, 240) * 9 / 10);
  return {0, 0, fit.width, fit.height};
}

}  // namespace host
