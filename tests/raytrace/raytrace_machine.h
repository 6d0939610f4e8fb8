#pragma once
// A machine with the four 64 KiB blocks taken and the start-up tables built,
// the RayBuffer cleared to black with staleness 128.
#include "../support/test_machine.h"
#include "display/alloc_segment.h"
#include "display/frame_buffer.h"
#include "driver/build_tables.h"
#include "raytrace/ray_budget.h"
#include "state/numeric.h"

namespace q2::testing {

struct RaytraceMachine : TestMachine {
  RaytraceMachine() {
    intro.blocks.RayBuffer = AllocSegment(intro.pc);
    intro.blocks.FrameBuffer = AllocSegment(intro.pc);
    intro.blocks.GlowMaps = AllocSegment(intro.pc);
    intro.blocks.WarpTable = AllocSegment(intro.pc);
    BuildTables(intro);
    FillDwords(intro.blocks.RayBuffer, 16384, kRayBufferClear);
    FillDwords(intro.blocks.FrameBuffer, 16384, 0);
    intro.display.ImageEnergy = 1.0f;
  }
  uint8_t* Ray(int x, int y) { return intro.blocks.RayBuffer + PixelOffset(x, y); }
  uint8_t* Frame(int x, int y) { return intro.blocks.FrameBuffer + PixelOffset(x, y); }
  void Record(int x, int y, Channels v) {
    RecordRay(intro.raytrace, intro.blocks.RayBuffer, intro.tables, x, y, v);
  }
  // With the tick count the timer handler has left.
  void Choose(int& x, int& y) {
    ChooseRayPixel(intro.raytrace, intro.blocks.RayBuffer, intro.tables,
                   Low16(static_cast<int32_t>(intro.music.TimerTickCount)), x, y);
  }
};

}  // namespace q2::testing
