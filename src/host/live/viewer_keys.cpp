/*
 * Picks a viewer command from the key and the two flags alone, with a range test for the digits 1
 * to 9 and a switch for the rest.
 */
#include "host/live/viewer_keys.h"

namespace host {

ViewerCommand ViewerCommandFor(SDL_Scancode key, bool alt, bool debug) {
  using A = ViewerAction;
  // Relies on SDL numbering 1 to 9 in a row; 0 follows 9 there and so has its own case. Key 7
  // gives 10 * (6 + 1) = 70.
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9) {
    return {A::kSeekPercent, 10 * (key - SDL_SCANCODE_1 + 1)};
  }
  switch (key) {
    case SDL_SCANCODE_0:
      return {A::kSeekPercent, 0};
    case SDL_SCANCODE_SPACE:
      return {A::kPause};
    case SDL_SCANCODE_PERIOD:
      return {A::kStepRefresh};
    case SDL_SCANCODE_LEFT:
      return {debug ? A::kNone : A::kSeekBack};
    case SDL_SCANCODE_RIGHT:
      return {debug ? A::kNone : A::kSeekForward};
    case SDL_SCANCODE_HOME:
      return {A::kSeekStart};
    case SDL_SCANCODE_UP:
      return {A::kVolumeUp};
    case SDL_SCANCODE_DOWN:
      return {A::kVolumeDown};
    case SDL_SCANCODE_M:
      return {A::kMute};
    case SDL_SCANCODE_F11:
      return {A::kFullscreen};
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // Without Alt, Return stays the machine's.
      return {alt ? A::kFullscreen : A::kNone};
    case SDL_SCANCODE_F12:
      return {A::kScreenshot};
    default:
      return {};
  }
}

}  // namespace host
