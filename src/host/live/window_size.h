#pragma once
// The window's shape and default size.
#include "host/live/view_rect.h"

namespace host {

// The largest 4:3 rectangle centred in a width x height output.
ViewRect FitFourByThree(int width, int height);

// The default window size: the largest 4:3 that fits nine tenths of the
// usable screen (room for the window's frame and the panels).
ViewRect DefaultWindowSize(int usable_width, int usable_height);

}  // namespace host
