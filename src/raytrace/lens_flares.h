#pragma once
// Lens flares: a soft glow around the light's screen position, a sprite on
// the light and fifteen coloured sprites along the line from the light through
// the screen centre, added into the FrameBuffer with per-channel saturation.
//
// Screen positions are in quarter pixels: x4 = 0..639, y4 = 0..399 span the
// image; the pixel is x4 >> 2 (arithmetic) and the sub-pixel fraction x4 & 3.
// Colours are singles clamped to [0, 1] and scaled to 0..255.
#include <cstdint>

#include "state/raytrace_state.h"
#include "state/vector3.h"

namespace q2 {

struct Intro;

// Camera coordinates of a point: cx = v.U, cy = v.V, cz = -(v.W) with
// v = point - CameraPosition, and its screen position in units of the image
// size, centred (the inverse of the primary-ray construction): the point lies
// at pixel ((sx + 0.5) 160, (sy + 0.5) 100). Only meaningful when cz < 0 (in
// front of the camera).
struct ScreenPoint {
  double cx, cy, cz;
  double sx, sy;
};
ScreenPoint ProjectToScreen(const RaytraceState& rt, const Vec3& point);

// A screen position in quarter pixels from a real: the low 16 bits of the
// truncation; NaN and values beyond the 32-bit range give -32768, which every
// drawing operation culls.
int16_t QuarterPixel(double v);

// Projects the light with this frame's camera; draws nothing when the light
// is behind the camera or hidden. The glow appears, and adds to ImageEnergy,
// only while the light is on screen.
void DrawLensFlares(Intro& intro);

// The full-screen radial glow around (x4, y4), from the GlowProfiles.
void DrawGlow(Intro& intro, int16_t x4, int16_t y4, float red, float green, float blue);

// One circular sprite centred at (x4, y4), from the GlowMaps, cut to a disc
// of radius 17, 10 or 5 pixels by its brightness.
void DrawFlareSprite(Intro& intro, int16_t x4, int16_t y4, float red, float green, float blue);

}  // namespace q2
