/*
 * Feeds the key ring that HandleKeys in the main loop drains: the interrupt moves only the head,
 * the loop only the tail. Remove puts back the vector that Install saved, so Install has to come
 * first.
 */
#include "driver/keyboard_handler.h"

#include "state/intro.h"

namespace q2 {

void KeyboardHandler(void* context, pc::CpuFrame&) {
  Intro& intro = *static_cast<Intro*>(context);
  KeyboardState& k = intro.keyboard;
  intro.pc.cpu.Charge(intro.costs.keyboard_interrupt);
  const uint8_t b = intro.pc.In8(pc::KeyboardController::kDataPort);
  // The head moves only at the end, so both look-backs count from b's slot; at head 1, head - 2
  // wraps to slot 255.
  k.KeyRing[k.KeyRingHead] = b;
  // E1 1D 45 starts the Pause key's six-byte sequence: one toggle per press.
  if (k.KeyRing[static_cast<uint8_t>(k.KeyRingHead - 2)] == 0xE1 &&
      k.KeyRing[static_cast<uint8_t>(k.KeyRingHead - 1)] == 0x1D && b == 0x45) {
    intro.music.MusicPaused = intro.music.MusicPaused == 0 ? 1 : 0;
  }
  ++k.KeyRingHead;
  intro.pc.Out8(pc::Pic::kCommandPort, pc::Pic::kEndOfInterrupt);
}

void InstallKeyboardHandler(Intro& intro) {
  intro.keyboard.SavedKeyboardVector = intro.pc.GetVector(kKeyboardVector);
  intro.pc.SetVector(kKeyboardVector, {&KeyboardHandler, &intro});
}

void RemoveKeyboardHandler(Intro& intro) {
  intro.pc.SetVector(kKeyboardVector, intro.keyboard.SavedKeyboardVector);
}

}  // namespace q2
