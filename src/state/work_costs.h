#pragma once
// What the program's routines cost on the fitted processor, in its cycles:
// for each unit of work the program charges (one object test, one fog
// sample, one pixel of a layer, one video memory write, ...), the count of
// each instruction class its code executes, weighted by the processor's
// timings. Built once per run from the machine's processor model.
#include <cstdint>

#include "pc/cpu_model.h"

namespace q2 {

// How many instructions of each class one unit of work executes.
struct OperationCounts {
  uint16_t fadd = 0, fmul = 0, fdiv = 0, fsqrt = 0, fcos = 0, fld = 0, fst = 0, fcom = 0, fist = 0,
           fild = 0;
  uint16_t alu = 0, load = 0, store = 0, imul = 0, idiv = 0, branch = 0;
  uint16_t video_write = 0, port_access = 0;
};

uint32_t CyclesOf(const OperationCounts& counts, const pc::InstructionTimings& timings);

struct WorkCosts {
  // The raytracer. ray: choosing the pixel, the primary direction, the
  // colour's channels and its record with the splat.
  uint32_t ray = 0;
  uint32_t primary_sphere = 0, primary_cylinder = 0;      // one object's hit test
  uint32_t secondary_sphere = 0, secondary_cylinder = 0;  // the same from any origin
  uint32_t sphere_root = 0;                               // the nearer root and its checks
  uint32_t cylinder_roots = 0;                            // both roots and their height checks
  uint32_t cylinder_setup = 0;                            // 1 / (D.x^2 + D.z^2), once per search
  uint32_t shadow_sphere = 0, shadow_cylinder = 0;        // one caster against the light
  uint32_t shadow_sphere_root = 0, shadow_cylinder_roots = 0;
  uint32_t shade = 0;          // hit point, normal, lighting and colour of a hit
  uint32_t reflection = 0;     // the reflected direction and the call
  uint32_t light_visible = 0;  // the segment's length and direction
  uint32_t fog_setup = 0;      // the sample count of one ray
  uint32_t fog_sample = 0;     // a sample point and its distance to the light
  uint32_t fog_near = 0;       // a sample in reach: its shadow test set-up
  uint32_t fog_lit = 0, fog_ripple = 0, fog_shadowed = 0;
  uint32_t scene_setup = 0;  // object set, camera path and cached terms, once a frame
  // Layers, per pixel written (per call or line where named).
  uint32_t plasma_pixel = 0, warp_pixel = 0, shaded_warp_pixel = 0;
  uint32_t ground_pixel = 0, ground_line = 0, ground_setup = 0;
  uint32_t ramp = 0;                     // one ColorRamp rebuild
  uint32_t glyph = 0, glyph_sample = 0;  // a glyph's set-up, one covered sample
  uint32_t glow_pixel = 0, glow_test = 0, glow_setup = 0, flare_pixel = 0, flares_setup = 0;
  uint32_t pass = 0;  // the frame code's own arithmetic, once a frame
  // Output passes.
  uint32_t block_update = 0;   // one block of UpdateBlockChange
  uint32_t fold_pixel = 0;     // fold, ageing and the fake-truecolour line bytes
  uint32_t hicolor_pixel = 0;  // fold, ageing and the 16-bit packing
  uint32_t video_write = 0;    // one 32-bit write into the video window
  uint32_t port_access = 0;    // one IN or OUT
  // Interrupt handlers.
  uint32_t timer_interrupt = 0;     // entry, SettleVolumes, the counters, EOI, return
  uint32_t song_tick = 0;           // one SongTick
  uint32_t keyboard_interrupt = 0;  // entry, the scan code, the ring, EOI, return
};

WorkCosts CostsFor(const pc::InstructionTimings& timings);

}  // namespace q2
