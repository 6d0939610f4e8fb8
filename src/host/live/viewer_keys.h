#pragma once
// The window's own keys: what a viewer expects of a player, taken by the
// host before anything reaches the emulated keyboard.
#include <SDL_scancode.h>

namespace host {

enum class ViewerAction {
  kNone,  // the key is the machine's
  kPause,
  kStepRefresh,
  kSeekBack,     // 5 s
  kSeekForward,  // 5 s
  kSeekStart,
  kSeekPercent,
  kVolumeUp,
  kVolumeDown,
  kMute,
  kFullscreen,
  kScreenshot,
};

inline constexpr double kSeekStepSeconds = 5.0;

struct ViewerCommand {
  ViewerAction action = ViewerAction::kNone;
  int percent = 0;  // kSeekPercent: 0..90
  bool operator==(const ViewerCommand&) const = default;
};

// With -debug the arrows stay the program's pattern seek (they reach it as
// keypad + and -, see ViewerKey).
ViewerCommand ViewerCommandFor(SDL_Scancode key, bool alt, bool debug);

}  // namespace host
