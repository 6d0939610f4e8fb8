#pragma once
// The table-driven layers: three warps over the WarpTable's angle and depth
// pairs and a plasma over the pixel position. Each adds ColorRamp entries
// into the FrameBuffer with one 32-bit addition per pixel; only the low 8
// bits of the phase matter.
#include <cstdint>

namespace q2 {

struct Intro;

void DrawWarpPlain(Intro& intro, int16_t phase);
// As DrawWarpPlain, then half the pattern plus the pixel's shade, saturated
// at 255: with an upper-half ramp the shade decides where the pattern shows.
void DrawWarpShadedA(Intro& intro, int16_t phase);
// The mirrored warp (angle and depth enter with the other sign), shaded as A.
void DrawWarpShadedB(Intro& intro, int16_t phase);
// 160 x 50 values, each added to two FrameBuffer rows.
void DrawPlasma(Intro& intro, int16_t phase);

}  // namespace q2
