#include "raytrace/ray_budget.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raytrace/camera_path.h"
#include "raytrace/ray_cast.h"
#include "state/image_size.h"
#include "state/intro.h"
#include "state/numeric.h"
#include "state/pixel_block.h"

namespace q2 {
namespace {

constexpr double kVerticalExtent = 0.6;  // of the view, relative to the horizontal one
constexpr double kChannelCap = 1.8;
constexpr double kChannelScale = 63.0;
constexpr double kRaytracerOn = 0.0001;  // RayGain above this runs the raytracer
constexpr uint32_t kCandidates = 10;
constexpr int kDrawRetries = 16;  // rejected steps before a coordinate is taken modulo its range

constexpr SplatEntry Splat(int dx, int dy, int level) {
  return {static_cast<int8_t>(dx), static_cast<int8_t>(dy), static_cast<uint8_t>(level),
          static_cast<int16_t>(kPixelBytes * (kImageWidth * dy + dx))};
}

// One step of the candidate draw: low byte ^= high byte, then add the low 16
// bits of the tick count. (The high byte is below 256, so the XOR of the
// whole value with it changes the low byte alone.) The tick count moves
// under the timer interrupt while the rays are traced; with it standing
// still the sequence can cycle through values that are all rejected, which
// the bounded retry keeps finite.
inline uint16_t DrawStep(uint16_t s, uint16_t tick) {
  return static_cast<uint16_t>((s ^ (s >> 8)) + tick);
}

struct Axis {
  uint16_t mask, range;
};
constexpr Axis kColumnDraw{255, 156};
constexpr Axis kRowDraw{127, 96};

// x / ImageWidth - 0.5 of every column and 0.5 - y / ImageHeight of every
// row: the doubles a ray's direction starts from, divided once here (exactly,
// as at run time) instead of twice per ray.
constexpr std::array<double, kImageWidth> kAcross = [] {
  std::array<double, kImageWidth> a{};
  for (int x = 0; x < kImageWidth; ++x) a[x] = x / double{kImageWidth} - 0.5;
  return a;
}();
constexpr std::array<double, kImageHeight> kUp = [] {
  std::array<double, kImageHeight> a{};
  for (int y = 0; y < kImageHeight; ++y) a[y] = 0.5 - y / double{kImageHeight};
  return a;
}();

Vec3 DirectionThrough(const RaytraceState& rt, double across, double up) {
  const CameraBasis& b = rt.Basis;
  const double zoom = rt.CameraZoom;
  Vec3 d{static_cast<float>(-b.W.x * zoom + across * b.U.x + up * b.V.x * kVerticalExtent),
         static_cast<float>(-b.W.y * zoom + across * b.U.y + up * b.V.y * kVerticalExtent),
         static_cast<float>(-b.W.z * zoom + across * b.U.z + up * b.V.z * kVerticalExtent)};
  Normalize3(d);
  return d;
}

// The primary ray of an image pixel.
Vec3 PixelRayDirection(const RaytraceState& rt, int x, int y) {
  return DirectionThrough(rt, kAcross[x], kUp[y]);
}

constexpr std::array<SplatEntry, 26> kSplatEntries{{
    Splat(1, 0, 8),   Splat(-1, 0, 8),   Splat(0, 1, 8),    Splat(0, -1, 8),   Splat(1, 1, 11),
    Splat(-1, 1, 11), Splat(-1, -1, 11), Splat(1, -1, 11),  Splat(0, 2, 16),   Splat(0, -2, 16),
    Splat(2, 0, 16),  Splat(-2, 0, 16),  Splat(1, 2, 18),   Splat(-1, 2, 18),  Splat(-1, -2, 18),
    Splat(1, -2, 18), Splat(2, 1, 18),   Splat(-2, 1, 18),  Splat(-2, -1, 18), Splat(2, -1, 18),
    Splat(2, 2, 23),  Splat(-2, 2, 23),  Splat(-2, -2, 23), Splat(2, -2, 23),  Splat(0, 3, 24),
    Splat(0, -3, 24),
}};

// The splat as a window of rows dy = -3..3 and columns dx = -2..2 around the
// ray's pixel: the level of each entry, 255 where there is none (the centre
// among them), which no staleness exceeds.
constexpr int kSplatReach = 3;  // rows up and down
constexpr int kSplatSide = 2;   // columns left and right
using SplatWindow = std::array<std::array<uint8_t, 2 * kSplatSide + 1>, 2 * kSplatReach + 1>;
constexpr SplatWindow kSplatWindow = [] {
  SplatWindow w{};
  for (auto& row : w) row.fill(255);
  for (const SplatEntry& e : kSplatEntries) w[e.Dy + kSplatReach][e.Dx + kSplatSide] = e.Level;
  return w;
}();

// Each row's levels as two sets of four 32-bit lanes: dx = -2..1, and dx =
// 2..5 with every lane but the first at 255.
struct alignas(16) SplatLanes {
  std::array<int32_t, 4> left, right;
};
constexpr std::array<SplatLanes, 2 * kSplatReach + 1> kSplatLanes = [] {
  std::array<SplatLanes, 2 * kSplatReach + 1> lanes{};
  for (size_t r = 0; r < lanes.size(); ++r) {
    const auto& w = kSplatWindow[r];
    lanes[r].left = {w[0], w[1], w[2], w[3]};
    lanes[r].right = {w[4], 255, 255, 255};
  }
  return lanes;
}();

}  // namespace

const std::array<SplatEntry, 26> SplatTable = kSplatEntries;

void PaintSplatScalar(uint8_t* ray_buffer, int x, int y, uint32_t colour) {
  const uint16_t at = PixelOffset(x, y);
  for (int i = static_cast<int>(SplatTable.size()) - 1; i >= 0; --i) {
    const SplatEntry& splat = SplatTable[i];
    const int ty = y + splat.Dy;
    if (ty < 0 || ty >= kImageHeight) continue;  // rows -1 and 100 are not part of the image
    const uint16_t target = static_cast<uint16_t>(at + splat.Offset);
    if (ray_buffer[target] > splat.Level) StorePixel(ray_buffer, target, colour | splat.Level);
  }
}

// The entries paint distinct pixels, none of them the centre, and each test
// reads only its own target: in any order they give what the scalar order
// gives. So each row of the window is done in lanes: four pixels from dx = -2,
// and the pixels at dx = 2 and 3 (level 255 for dx = 3, which stays as it
// is). Both are loaded before either is stored: a load overlapping a store
// just made would wait for it. At x = 157 in the last row the pair reaches
// one pixel past the image, still inside the block, and leaves it unchanged.
void PaintSplat(uint8_t* ray_buffer, int x, int y, uint32_t colour) {
#if defined(__SSE2__)
  if (x < kSplatSide || x >= kImageWidth - kSplatSide) {
    PaintSplatScalar(ray_buffer, x, y, colour);
    return;
  }
  const __m128i staleness_mask = _mm_set1_epi32(0xFF);
  const __m128i colours = _mm_set1_epi32(static_cast<int32_t>(colour));
  // old, with the bits that differ from the fresh pixels flipped where staler.
  const auto paint = [&](__m128i old, __m128i levels) {
    const __m128i staler = _mm_cmpgt_epi32(_mm_and_si128(old, staleness_mask), levels);
    const __m128i fresh = _mm_or_si128(colours, levels);
    return _mm_xor_si128(old, _mm_and_si128(_mm_xor_si128(old, fresh), staler));
  };
  // Rows of the image inside one block do not wrap: plain pointer steps.
  uint8_t* const centre_row = ray_buffer + PixelOffset(x - kSplatSide, y);
  for (int dy = -kSplatReach; dy <= kSplatReach; ++dy) {
    // Rows -1 and 100 are not part of the image.
    if (static_cast<unsigned>(y + dy) >= static_cast<unsigned>(kImageHeight)) continue;
    const auto& w = kSplatWindow[dy + kSplatReach];
    uint8_t* row = centre_row + dy * static_cast<int>(kRowBytes);
    if (dy == -kSplatReach || dy == kSplatReach) {  // the centre column alone
      uint8_t* p = row + kPixelBytes * kSplatSide;
      if (p[0] > w[kSplatSide]) StorePixel(p, 0, colour | w[kSplatSide]);
      continue;
    }
    const SplatLanes& lanes = kSplatLanes[dy + kSplatReach];
    __m128i* const left = reinterpret_cast<__m128i*>(row);
    __m128i* const right = reinterpret_cast<__m128i*>(row + 4 * kPixelBytes);
    const __m128i old_left = _mm_loadu_si128(left);
    const __m128i old_right = _mm_loadl_epi64(right);
    _mm_storeu_si128(
        left, paint(old_left, _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.left.data()))));
    _mm_storel_epi64(
        right,
        paint(old_right, _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.right.data()))));
  }
#else
  PaintSplatScalar(ray_buffer, x, y, colour);
#endif
}

void ResetBlockChange(RaytraceState& rt) {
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

Vec3 PrimaryRayDirection(const RaytraceState& rt, double x, double y) {
  return DirectionThrough(rt, x / double{kImageWidth} - 0.5, 0.5 - y / double{kImageHeight});
}

Channels ColourToChannels(const Vec3& colour, float gain) {
  const auto channel = [gain](float c) {
    float v = static_cast<float>(double{c} * gain);
    if (v > kChannelCap) v = static_cast<float>(kChannelCap);
    return Low8(Trunc(v * kChannelScale));  // traced colours are never negative
  };
  return {channel(colour.x), channel(colour.y), channel(colour.z)};
}

void ChooseRayPixel(RaytraceState& rt, const uint8_t* ray_buffer, const Tables& tables,
                    uint16_t tick, int& x, int& y) {
  uint16_t s = rt.RaySeed;
  // A coordinate: the first of the next values v with v & mask < range, or
  // after kDrawRetries rejected values the last one modulo the range.
  const auto coordinate = [&](const Axis& axis) -> uint32_t {
    for (int k = 0; k < kDrawRetries; ++k) {
      s = DrawStep(s, tick);
      if ((s & axis.mask) < axis.range) break;
    }
    const uint32_t v = s & axis.mask;
    return v < axis.range ? v : s % axis.range;
  };
  // Each candidate as one key: score, then the candidate's number, then its
  // pixel. The largest key is the highest score and, among equal scores, the
  // later candidate: what a scan keeping every score >= the best gives.
  uint32_t best = 0;
  for (uint32_t candidate = 0; candidate < kCandidates; ++candidate) {
    const uint32_t cx = coordinate(kColumnDraw) + 2;
    const uint32_t cy = coordinate(kRowDraw) + 2;
    const uint32_t score = ray_buffer[PixelOffset(static_cast<int>(cx), static_cast<int>(cy))] +
                           tables.ChangeBonus[rt.BlockChangeMap[cy / 8][cx / 8]];
    best = std::max(best, score << 20 | candidate << 16 | cy << 8 | cx);
  }
  rt.RaySeed = s;
  x = static_cast<int>(best & 0xFF);
  y = static_cast<int>(best >> 8 & 0xFF);
}

void RecordRay(RaytraceState& rt, uint8_t* ray_buffer, const Tables& tables, int x, int y,
               Channels v) {
  const auto& abs_diff = tables.AbsDiff;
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
  PaintSplat(ray_buffer, x, y, colour);
}

uint32_t TraceFrame(Intro& intro, int32_t deadline) {
  RaytraceState& rt = intro.raytrace;
  PrepareObjects(rt);
  const TraceContext tc = MakeTraceContext(intro);
  rt.RaySeed = static_cast<uint16_t>(intro.random.Below(65535));
  uint32_t count = 0;
  for (;;) {
    const int32_t now = static_cast<int32_t>(intro.music.TimerTickCount);
    if (now >= deadline && count >= rt.RaysFloor) break;
    if (count >= intro.settings.RaysMax) break;
    intro.pc.cpu.Charge(intro.costs.ray);
    // The charge can run the timer handler: the draw sees the tick count after it.
    const uint16_t tick = Low16(static_cast<int32_t>(intro.music.TimerTickCount));
    int x = 0, y = 0;
    ChooseRayPixel(rt, intro.blocks.RayBuffer, intro.tables, tick, x, y);
    Vec3 colour;
    TracePrimaryRay(tc, rt.CameraPosition, PixelRayDirection(rt, x, y), colour, kPrimaryDepth);
    RecordRay(rt, intro.blocks.RayBuffer, intro.tables, x, y, ColourToChannels(colour, rt.RayGain));
    intro.pc.cpu.Charge(0);  // the ray's work, counted as it went, reaches the clock
    ++count;
  }
  return count;
}

void TraceEveryPixel(Intro& intro) {
  RaytraceState& rt = intro.raytrace;
  PrepareObjects(rt);
  const TraceContext tc = MakeTraceContext(intro);
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      Vec3 colour;
      TracePrimaryRay(tc, rt.CameraPosition, PixelRayDirection(rt, x, y), colour, kPrimaryDepth);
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
