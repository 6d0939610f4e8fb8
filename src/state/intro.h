#pragma once
// One run of the presentation: the machine it runs on and every piece of its
// state, grouped by subsystem. Everything the program's operations read or
// write is reached from here, so a test builds a fresh Intro and knows it
// starts from the initial values.
#include "display/display_state.h"
#include "driver/keyboard_handler.h"
#include "driver/divide_guard.h"
#include "driver/loop_state.h"
#include "driver/memory_blocks.h"
#include "driver/settings.h"
#include "driver/tables.h"
#include "layers/layers_state.h"
#include "music/music_state.h"
#include "pc/pc.h"
#include "raytrace/random.h"
#include "raytrace/raytrace_state.h"

namespace q2 {

struct Intro {
  explicit Intro(pc::Pc& machine) : pc(machine) {}
  Intro(const Intro&) = delete;
  Intro& operator=(const Intro&) = delete;

  pc::Pc& pc;
  Settings settings;
  KeyboardState keyboard;
  DivideGuardState divide_guard;
  MemoryBlocks blocks;
  Tables tables;
  LoopState loop;
  DisplayState display;
  RaytraceState raytrace;
  LayersState layers;
  MusicState music;
  Random random;  // the one pseudo-random generator, shared by the raytracer and the frame code
};

}  // namespace q2
