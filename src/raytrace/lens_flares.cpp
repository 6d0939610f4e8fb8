/*
 * Adds the light's glow and flares to the finished FrameBuffer. DrawLensFlares projects the light,
 * gives up if it is behind the camera or hidden, and derives an intensity from distance and
 * RayGain; DrawGlow and DrawFlareSprite then add table-driven brightness around quarter-pixel
 * positions. It needs the camera, basis, zoom and gain that UpdateCameraPath wrote for this frame.
 * The energy it adds to ImageEnergy lowers the gain when the path is next evaluated.
 */
#include "raytrace/lens_flares.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "raytrace/ray_cast.h"
#include "state/image_size.h"
#include "state/intro.h"
#include "state/numeric.h"
#include "state/pixel_block.h"

namespace q2 {
namespace {

// Squared quarter pixels. 508 squared is 258064, just past this limit, so skipping rows 508 or
// more away loses no lit pixel. The limit also keeps the SqrtTable index d2 / 16 at 16128 or
// below.
constexpr int32_t kGlowReachSquared = 258062;
constexpr int kGlowRowReach = 508;

// The flare string: factor k and its channel weights.
struct FlareFactor {
  double k, red, green, blue;
};
constexpr std::array<FlareFactor, 4> kFlareString{{
    {2.8, 0.036, 0.09, 0.14},
    {0.7, 0.036, 0.14, 0.09},
    {0.3, 0.14, 0.09, 0.036},
    {-1.4, 0.28, 0.18, 0.072},
}};

// A colour channel clamped to [0, 1] and scaled to 0..255.
int ChannelLevel(float c) {
  return Low8(Trunc(255.0 * Clamp01(c)));
}

// Only the upper end is limited, so add must not be negative.
inline void AddSaturated(uint8_t& channel, int add) {
  channel = static_cast<uint8_t>(std::min(255, channel + add));
}

}  // namespace

int16_t QuarterPixel(double v) {
  const int32_t t = Trunc(v);
  // The indefinite value has zero low bits, which would pass for position 0 on the image's edge,
  // hence the separate case.
  return t == kIntegerIndefinite ? int16_t{-32768} : Low16Signed(t);
}

ScreenPoint ProjectToScreen(const RaytraceState& rt, const Vec3& point) {
  const Vec3 v = Subtract3(point, rt.CameraPosition);
  ScreenPoint s;
  s.cx = Dot3(v, rt.Basis.U);
  s.cy = Dot3(v, rt.Basis.V);
  s.cz = -Dot3(v, rt.Basis.W);
  // At cz = 0 this division gives an infinity or NaN, so callers test cz before using sx or sy.
  s.sx = (s.cx / s.cz) * rt.CameraZoom;
  // The minus sign is there because rows count downwards while V points up; 0.6 undoes the
  // vertical extent applied to the primary rays.
  s.sy = ((-s.cy / s.cz) * rt.CameraZoom) / 0.6;
  return s;
}

void DrawFlareSprite(Intro& intro, int16_t x4, int16_t y4, float red, float green, float blue) {
  const int ir = ChannelLevel(red), ig = ChannelLevel(green), ib = ChannelLevel(blue);
  // A level of 2 adds at most 2 * 255 / 256 = 1 to a channel, so such sprites are not worth
  // drawing.
  if (ir < 3 && ig < 3 && ib < 3) return;
  // One channel at its threshold is enough to keep the larger disc: levels (60, 10, 10) stay at m
  // = 0, (30, 30, 30) give 1 and (10, 10, 10) give 2.
  int m = (ir < 50 && ig < 40 && ib < 60) ? 1 : 0;
  if (ir < 20 && ig < 15 && ib < 25) m = 2;
  const int px = x4 >> 2, py = y4 >> 2;
  // The margin of 20 exceeds the largest radius, 17, so only sprites wholly outside the image are
  // dropped.
  if (px < -20 || px > 180 || py < -20 || py > 120) return;
  const auto& half_widths = intro.tables.DiscHalfWidths[m];
  const int radius = half_widths[0] / 4;
  const int xf = x4 & 3;
  const uint8_t* maps = intro.blocks.GlowMaps;
  uint8_t* frame = intro.blocks.FrameBuffer;
  for (int i = std::max(py - radius, 0); i <= std::min(py + radius, kImageHeight - 1); ++i) {
    // Can reach 4 * radius + 3, or 71 for radius 17; both the half-width table and the map rows
    // are indexed by it.
    const int dy4 = std::abs(4 * i - y4);
    const int half = half_widths[dy4] / 4;
    const uint8_t* row = maps + 128 * dy4;
    const int drawn = std::min(px + half, kImageWidth - 1) - std::max(px - half, 0) + 1;
    // Clipping at the left or right edge can leave a row empty with a count below zero, which the
    // unsigned conversion would turn into a huge charge.
    if (drawn > 0)
      intro.pc.cpu.Charge(uint64_t{intro.costs.flare_pixel} * static_cast<uint32_t>(drawn));
    for (int j = std::max(px - half, 0); j <= std::min(px + half, kImageWidth - 1); ++j) {
      // The horizontal distance |4j - x4|, so one map side serves both halves. For x4 = 42 (px 10,
      // xf 2), columns 10 and 11 both read entry 2.
      const int column = j <= px ? 4 * (px - j) + xf : 4 * (j - px) - xf;
      uint8_t* pixel = frame + PixelOffset(j, i);
      AddSaturated(pixel[1], row[column] * ir / 256);
      AddSaturated(pixel[2], row[kGlowMapBytes + column] * ig / 256);
      AddSaturated(pixel[3], row[2 * kGlowMapBytes + column] * ib / 256);
    }
  }
}

void DrawGlow(Intro& intro, int16_t x4, int16_t y4, float red, float green, float blue) {
  const int ir = ChannelLevel(red), ig = ChannelLevel(green), ib = ChannelLevel(blue);
  if (ir < 3 && ig < 3 && ib < 3) return;
  intro.pc.cpu.Charge(intro.costs.glow_setup);
  const auto& profiles = intro.tables.GlowProfiles;
  // Scaling 128 entries per channel once leaves only a lookup and an addition for each pixel.
  std::array<std::array<uint8_t, 128>, 3> scaled;  // GlowScaled: the profiles at this intensity
  for (int i = 0; i < 128; ++i) {
    scaled[0][i] = static_cast<uint8_t>(ir * profiles[0][i] / 256);
    scaled[1][i] = static_cast<uint8_t>(ig * profiles[1][i] / 256);
    scaled[2][i] = static_cast<uint8_t>(ib * profiles[2][i] / 256);
  }
  const auto& sqrt_table = intro.tables.SqrtTable;
  uint8_t* frame = intro.blocks.FrameBuffer;
  for (int i = 0; i < kImageHeight; ++i) {
    const int32_t dy = 4 * i - y4;
    if (std::abs(dy) >= kGlowRowReach) continue;
    uint32_t lit = 0;
    for (int j = 0; j < kImageWidth; ++j) {
      const int32_t dx = 4 * j - x4;
      // Cannot overflow: even x4 = -32768 gives dx at most 33404, whose square is about 1.12
      // billion, and dy is already below 508.
      const int32_t d2 = dx * dx + dy * dy;
      if (d2 >= kGlowReachSquared) continue;
      ++lit;
      // Dividing by 16 turns squared quarter pixels into squared pixels: dx = 40, dy = 30 gives
      // 2500 / 16 = 156. The table's result indexes scaled, so it must stay below 128.
      const int p = sqrt_table[d2 / 16];
      uint8_t* pixel = frame + PixelOffset(j, i);
      AddSaturated(pixel[1], scaled[0][p]);
      AddSaturated(pixel[2], scaled[1][p]);
      AddSaturated(pixel[3], scaled[2][p]);
    }
    intro.pc.cpu.Charge(uint64_t{kImageWidth} * intro.costs.glow_test +
                        uint64_t{lit} * intro.costs.glow_pixel);
  }
}

void DrawLensFlares(Intro& intro) {
  intro.pc.cpu.Charge(intro.costs.flares_setup);
  RaytraceState& rt = intro.raytrace;
  const Vec3 vl = Subtract3(rt.Light.Position, rt.CameraPosition);
  const ScreenPoint s = ProjectToScreen(rt, rt.Light.Position);
  // Written as a negated test so that a NaN depth returns as well.
  if (!(s.cz < 0.0)) return;  // behind the camera (or level with it)
  if (!LightVisible(MakeTraceContext(intro), rt.CameraPosition, vl)) return;

  const double dist_squared = LengthSquared3(vl);
  const Vec3& e = rt.Light.Colour;
  double intensity[3] = {e.x * 40.0 / dist_squared, e.y * 40.0 / dist_squared,
                         e.z * 40.0 / dist_squared};
  const double m =
      intensity[0] * intensity[0] + intensity[1] * intensity[1] + intensity[2] * intensity[2];
  // Stays 0 while the light is off screen; DrawGlow then receives black and returns at its level
  // test.
  double f = 0.0;
  if (std::fabs(s.sx) < 0.5 && std::fabs(s.sy) < 0.5) {
    const double gain = 2.0 * rt.RayGain;
    // The 0.01 keeps the peak finite. Leaving out intensity and gain, f is 10 at the screen centre
    // and 1 at sx = 0.3, sy = 0.
    f = (std::sqrt(m) / (s.sx * s.sx + 0.01 + s.sy * s.sy)) * 0.1 * (gain * gain);
    float& energy = intro.display.ImageEnergy;
    energy = static_cast<float>(energy + 0.03 * f * f);
  }
  // Must follow the computation of m and f, which use the unscaled intensity and apply the gain
  // themselves.
  for (double& c : intensity) c = static_cast<float>(c * rt.RayGain * 2.0);

  const int16_t x4 = QuarterPixel((s.sx + 0.5) * 640.0);
  const int16_t y4 = QuarterPixel((s.sy + 0.5) * 400.0);
  DrawGlow(intro, x4, y4, static_cast<float>(0.5 * intensity[0] * f),
           static_cast<float>(0.5 * intensity[1] * f), static_cast<float>(0.5 * intensity[2] * f));
  DrawFlareSprite(intro, x4, y4, static_cast<float>(intensity[0]), static_cast<float>(intensity[1]),
                  static_cast<float>(intensity[2]));

  // Every non-empty subset of the string, counted as a four-bit number whose
  // lowest bit stands for the first factor.
  for (unsigned subset = 1; subset < 16; ++subset) {
    // Subset 5 takes the first and third factors: k = 2.8 * 0.3 = 0.84, red weight 0.036 * 0.14 =
    // 0.00504. Subsets 8 to 15 include the negative factor, so their sprites fall across the
    // centre from the light.
    double k = 1.0, w[3] = {1.0, 1.0, 1.0};
    for (unsigned bit = 0; bit < kFlareString.size(); ++bit) {
      if ((subset & (1u << bit)) == 0) continue;
      k *= kFlareString[bit].k;
      w[0] *= kFlareString[bit].red;
      w[1] *= kFlareString[bit].green;
      w[2] *= kFlareString[bit].blue;
    }
    DrawFlareSprite(intro, QuarterPixel((k * s.sx + 0.5) * 640.0),
                    QuarterPixel((k * s.sy + 0.5) * 400.0), static_cast<float>(intensity[0] * w[0]),
                    static_cast<float>(intensity[1] * w[1]),
                    static_cast<float>(intensity[2] * w[2]));
  }
}

}  // namespace q2
