#include "raytrace/ray_budget.h"

#include <cassert>
#include <cmath>

#include "raytrace/camera_path.h"
#include "raytrace/ray_cast.h"
#include "state/intro.h"
#include "state/numeric.h"
#include "state/pixel_block.h"

namespace q2 {
namespace {

constexpr double kImageWidth = 160.0;
constexpr double kImageHeight = 100.0;
constexpr double kVerticalExtent = 0.6;  // of the view, relative to the horizontal one
constexpr double kChannelCap = 1.8;
constexpr double kChannelScale = 63.0;
constexpr double kRaytracerOn = 0.0001;  // RayGain above this runs the raytracer
constexpr int kCandidates = 10;
constexpr int kDrawRetries = 16;  // rejected steps before a coordinate is taken modulo its range

constexpr SplatEntry Splat(int dx, int dy, int level) {
  return {static_cast<int8_t>(dx), static_cast<int8_t>(dy), static_cast<uint8_t>(level),
          static_cast<int16_t>(4 * (160 * dy + dx))};
}

// One step of the candidate draw: low byte ^= high byte, then add the low 16
// bits of the tick count and the frame's step count. The step count keeps the
// sequence moving while the tick count stands still (it does for thousands of
// draws within one millisecond), where the bare XOR-and-add has fixed points
// and short cycles.
uint16_t DrawStep(RaytraceState& rt, uint16_t s, uint16_t tick) {
  s = static_cast<uint16_t>((s & 0xFF00) | ((s & 0xFF) ^ (s >> 8)));
  s = static_cast<uint16_t>(s + tick + rt.DrawStepCount);
  ++rt.DrawStepCount;
  return s;
}

// Draws one coordinate in 0..range-1 from s & mask.
int DrawCoordinate(RaytraceState& rt, uint16_t& s, uint16_t tick, int mask, int range) {
  for (int step = 0; step < kDrawRetries; ++step) {
    s = DrawStep(rt, s, tick);
    if ((s & mask) < range) return s & mask;
  }
  return s % range;
}

uint8_t Staleness(const uint8_t* ray_buffer, int x, int y) {
  return ray_buffer[PixelOffset(x, y)];
}

}  // namespace

const std::array<SplatEntry, 26> SplatTable{{
    Splat(1, 0, 8),   Splat(-1, 0, 8),   Splat(0, 1, 8),    Splat(0, -1, 8),   Splat(1, 1, 11),
    Splat(-1, 1, 11), Splat(-1, -1, 11), Splat(1, -1, 11),  Splat(0, 2, 16),   Splat(0, -2, 16),
    Splat(2, 0, 16),  Splat(-2, 0, 16),  Splat(1, 2, 18),   Splat(-1, 2, 18),  Splat(-1, -2, 18),
    Splat(1, -2, 18), Splat(2, 1, 18),   Splat(-2, 1, 18),  Splat(-2, -1, 18), Splat(2, -1, 18),
    Splat(2, 2, 23),  Splat(-2, 2, 23),  Splat(-2, -2, 23), Splat(2, -2, 23),  Splat(0, 3, 24),
    Splat(0, -3, 24),
}};

void ResetBlockChange(Intro& intro) {
  RaytraceState& rt = intro.raytrace;
  rt.BlockChangeSum = {};
  rt.BlockChangeCount = {};
  for (auto& row : rt.BlockChangeMap) {
    row.fill(0);
    for (int bx = 0; bx < kBlockColumns; ++bx) row[bx] = 3;
  }
}

void UpdateBlockChange(Intro& intro) {
  intro.pc.cpu.Charge(uint64_t{kBlockRows} * kBlockColumns * intro.costs.block_update);
  RaytraceState& rt = intro.raytrace;
  for (int by = 0; by < kBlockRows; ++by) {
    for (int bx = 0; bx < kBlockColumns; ++bx) {
      int32_t& sum = rt.BlockChangeSum(by, bx);
      int32_t& count = rt.BlockChangeCount(by, bx);
      if (count == 0) {
        rt.BlockChangeMap[by][bx] = 0;
        continue;
      }
      rt.BlockChangeMap[by][bx] = Low8(sum / count);
      if (count > 3) {
        sum >>= 1;
        count >>= 1;
      }
    }
  }
}

Vec3 PrimaryRayDirection(const Intro& intro, double x, double y) {
  const RaytraceState& rt = intro.raytrace;
  const CameraBasis& b = rt.Basis;
  const double zoom = rt.CameraZoom;
  const double across = x / kImageWidth - 0.5;
  const double up = 0.5 - y / kImageHeight;
  Vec3 d{static_cast<float>(-b.W.x * zoom + across * b.U.x + up * b.V.x * kVerticalExtent),
         static_cast<float>(-b.W.y * zoom + across * b.U.y + up * b.V.y * kVerticalExtent),
         static_cast<float>(-b.W.z * zoom + across * b.U.z + up * b.V.z * kVerticalExtent)};
  Normalize3(d);
  return d;
}

Channels ColourToChannels(const Vec3& colour, float gain) {
  const auto channel = [gain](float c) {
    float v = static_cast<float>(double{c} * gain);
    if (v > kChannelCap) v = static_cast<float>(kChannelCap);
    return Low8(Trunc(v * kChannelScale));  // traced colours are never negative
  };
  return {channel(colour.x), channel(colour.y), channel(colour.z)};
}

void ChooseRayPixel(Intro& intro, int& x, int& y) {
  RaytraceState& rt = intro.raytrace;
  const uint8_t* ray_buffer = intro.blocks.RayBuffer;
  int best = 0;
  for (int candidate = 0; candidate < kCandidates; ++candidate) {
    const uint16_t tick = Low16(static_cast<int32_t>(intro.music.TimerTickCount));
    uint16_t s = rt.RaySeed;
    const int cx = DrawCoordinate(rt, s, tick, 255, 156) + 2;
    const int cy = DrawCoordinate(rt, s, tick, 127, 96) + 2;
    rt.RaySeed = s;
    const int score =
        Staleness(ray_buffer, cx, cy) + intro.tables.ChangeBonus[rt.BlockChangeMap[cy / 8][cx / 8]];
    if (score >= best) {
      best = score;
      x = cx;
      y = cy;
    }
  }
}

void RecordRay(Intro& intro, int x, int y, Channels v) {
  RaytraceState& rt = intro.raytrace;
  const auto& abs_diff = intro.tables.AbsDiff;
  uint8_t* ray_buffer = intro.blocks.RayBuffer;
  const uint16_t at = PixelOffset(x, y);
  assert(ray_buffer[at + 1] <= 113 && ray_buffer[at + 2] <= 113 && ray_buffer[at + 3] <= 113);
  const int32_t e = abs_diff[Tables::kAbsDiffCentre + ray_buffer[at + 1] - v.Red] +
                    abs_diff[Tables::kAbsDiffCentre + ray_buffer[at + 2] - v.Green] +
                    abs_diff[Tables::kAbsDiffCentre + ray_buffer[at + 3] - v.Blue];
  const int bx = x / 8, by = y / 8;
  rt.BlockChangeSum(by, bx) += 2 * e;
  rt.BlockChangeCount(by, bx) += 6;
  for (const auto& [ny, nx] : {std::array{by - 1, bx}, {by + 1, bx}, {by, bx - 1}, {by, bx + 1}}) {
    rt.BlockChangeSum(ny, nx) += e;
    rt.BlockChangeCount(ny, nx) += 3;
  }

  const uint32_t colour = uint32_t{v.Red} << 8 | uint32_t{v.Green} << 16 | uint32_t{v.Blue} << 24;
  StorePixel(ray_buffer, at, colour);
  for (int i = static_cast<int>(SplatTable.size()) - 1; i >= 0; --i) {
    const SplatEntry& splat = SplatTable[i];
    const int ty = y + splat.Dy;
    if (ty < 0 || ty >= 100) continue;  // rows -1 and 100 are not part of the image
    const uint16_t target = static_cast<uint16_t>(at + splat.Offset);
    if (ray_buffer[target] > splat.Level) StorePixel(ray_buffer, target, colour | splat.Level);
  }
}

uint32_t TraceFrame(Intro& intro, int32_t deadline) {
  PrepareObjects(intro);
  RaytraceState& rt = intro.raytrace;
  rt.RaySeed = static_cast<uint16_t>(intro.random.Below(65535));
  rt.DrawStepCount = 0;
  uint32_t count = 0;
  for (;;) {
    const int32_t now = static_cast<int32_t>(intro.music.TimerTickCount);
    if (now >= deadline && count >= rt.RaysFloor) break;
    if (count >= intro.settings.RaysMax) break;
    intro.pc.cpu.Charge(intro.costs.ray);
    int x = 0, y = 0;
    ChooseRayPixel(intro, x, y);
    Vec3 colour;
    TracePrimaryRay(intro, rt.CameraPosition, PrimaryRayDirection(intro, x, y), colour,
                    kPrimaryDepth);
    RecordRay(intro, x, y, ColourToChannels(colour, rt.RayGain));
    intro.pc.cpu.Charge(0);  // the ray's work, counted as it went, reaches the clock
    ++count;
  }
  return count;
}

void TraceEveryPixel(Intro& intro) {
  PrepareObjects(intro);
  const RaytraceState& rt = intro.raytrace;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) {
      Vec3 colour;
      TracePrimaryRay(intro, rt.CameraPosition, PrimaryRayDirection(intro, x, y), colour,
                      kPrimaryDepth);
      const Channels v = ColourToChannels(colour, rt.RayGain);
      StorePixel(intro.blocks.RayBuffer, PixelOffset(x, y),
                 uint32_t{v.Red} << 8 | uint32_t{v.Green} << 16 | uint32_t{v.Blue} << 24);
    }
  }
}

bool RaytracerTraces(const Intro& intro) {
  return intro.raytrace.RayGain > kRaytracerOn;
}

void RunRaytracerStep(Intro& intro) {
  RaytraceState& rt = intro.raytrace;
  if (RaytracerTraces(intro)) {
    rt.RaysTraced = static_cast<int32_t>(TraceFrame(intro, rt.RayDeadline));
  } else if (rt.RayGainPrevious > kRaytracerOn) {
    FillDwords(intro.blocks.RayBuffer, 16384, kRayBufferClear);
  }
  const double w = std::sqrt(std::sqrt(double{rt.RayWeight}));
  rt.RayDeadline = static_cast<int32_t>(
      intro.music.TimerTickCount + static_cast<uint32_t>(Trunc(intro.settings.FrameDelay * w)));
  rt.RaysFloor = Low16(Trunc(intro.settings.RaysMin * w));
}

}  // namespace q2
