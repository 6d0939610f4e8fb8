#pragma once
// What the keyboard interrupt leaves for the main loop: the raw scan codes
// in a ring, and the vector it replaced.
#include <array>
#include <cstdint>

#include "pc/cpu_frame.h"

namespace q2 {

struct KeyboardState {
  std::array<uint8_t, 256> KeyRing{};
  uint8_t KeyRingHead = 0;  // written only by KeyboardHandler
  uint8_t KeyRingTail = 0;  // written only by the main loop
  pc::InterruptVector SavedKeyboardVector{};
};

}  // namespace q2
