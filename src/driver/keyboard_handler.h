#pragma once
// The keyboard interrupt (INT 9): every raw scan code goes into the KeyRing,
// and the Pause key's E1 1D 45 start toggles MusicPaused.
#include <array>
#include <cstdint>

#include "pc/cpu_frame.h"

namespace q2 {

struct Intro;

struct KeyboardState {
  std::array<uint8_t, 256> KeyRing{};
  uint8_t KeyRingHead = 0;  // written only by KeyboardHandler
  uint8_t KeyRingTail = 0;  // written only by the main loop
  pc::InterruptVector SavedKeyboardVector{};
};

inline constexpr uint8_t kKeyboardVector = 9;

// The interrupt service routine; context is the Intro.
void KeyboardHandler(void* context, pc::CpuFrame& frame);
void InstallKeyboardHandler(Intro& intro);
void RemoveKeyboardHandler(Intro& intro);

}  // namespace q2
