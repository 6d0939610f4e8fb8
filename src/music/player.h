#pragma once
// What the music subsystem's operations work on: the music state and the
// machine (the sound card, the timer and the interrupt controller through
// their ports, the heap for the loader's staging buffer). The orchestrators
// hand over their Intro as it is; a test may pair a MusicState with a bare Pc.
#include "pc/pc.h"
#include "state/intro.h"
#include "state/music_state.h"

namespace q2 {

struct Player {
  Player(MusicState& music_state, pc::Pc& machine) : music(music_state), pc(machine) {}
  // Implicit: the orchestrators call the music operations with their Intro.
  Player(Intro& intro) : Player(intro.music, intro.pc) {}

  MusicState& music;
  pc::Pc& pc;
};

}  // namespace q2
