#pragma once
// The keyboard interrupt (INT 9): every raw scan code goes into the KeyRing,
// and the Pause key's E1 1D 45 start toggles MusicPaused.
#include <cstdint>

#include "pc/cpu_frame.h"
#include "state/keyboard_state.h"

namespace q2 {

struct Intro;

inline constexpr uint8_t kKeyboardVector = 9;

// The interrupt service routine; context is the Intro.
void KeyboardHandler(void* context, pc::CpuFrame& frame);
void InstallKeyboardHandler(Intro& intro);
void RemoveKeyboardHandler(Intro& intro);

}  // namespace q2
