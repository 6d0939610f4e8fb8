#pragma once
// Host keys as the PC keyboard sends them: scan code set 1 bytes. A press
// sends the make code, a release the make code with bit 7 set; extended keys
// are preceded by 0xE0; Pause sends E1 1D 45 E1 9D C5 on press and nothing
// on release. Keys the PC keyboard does not have send nothing.
#include <SDL_scancode.h>

#include <array>
#include <cstdint>

namespace host {

struct ScanBytes {
  uint8_t count = 0;
  std::array<uint8_t, 6> bytes{};
};

ScanBytes ScanCodeBytes(SDL_Scancode key, bool pressed);

// The arrows Left and Right as the PC keys the program knows: keypad minus
// and plus (the debug mode's seek keys). Every other key is itself. The
// window applies this before ScanCodeBytes to the keys it does not take
// itself (Space is its own pause; Pause reaches the program).
SDL_Scancode ViewerKey(SDL_Scancode key);

}  // namespace host
