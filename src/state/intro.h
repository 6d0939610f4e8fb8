#pragma once
// One run of the presentation: the machine it runs on and every piece of its
// state, grouped by subsystem. Everything the program's operations read or
// write is reached from here, so a test builds a fresh Intro and knows it
// starts from the initial values.
#include "pc/pc.h"
#include "state/display_state.h"
#include "state/divide_guard_state.h"
#include "state/keyboard_state.h"
#include "state/layers_state.h"
#include "state/loop_state.h"
#include "state/memory_blocks.h"
#include "state/music_state.h"
#include "state/random.h"
#include "state/raytrace_state.h"
#include "state/settings.h"
#include "state/tables.h"
#include "state/work_costs.h"

namespace q2 {

struct Intro {
  explicit Intro(pc::Pc& machine) : pc(machine), costs(CostsFor(machine.cpu.Model().timings)) {}
  Intro(const Intro&) = delete;
  Intro& operator=(const Intro&) = delete;

  pc::Pc& pc;
  WorkCosts costs;  // of the machine's processor, for the charges of every routine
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
