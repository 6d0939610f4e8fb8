#include "raytrace/ray_budget.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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

// A candidate's place from the low bytes of its two accepted values: the
// column's and the row's part of its pixel offset in bits 0..15, and of its
// block's index in BlockChangeMap (32 by + bx) in bits 16..31; the parts add
// without carries.
constexpr std::array<uint32_t, 256> kColumnPlace = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t v = 0; v < kColumnDraw.range; ++v) {
    const uint32_t x = v + 2;
    t[v] = kPixelBytes * x | (x / 8) << 16;
  }
  return t;
}();
constexpr std::array<uint32_t, 256> kRowPlace = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t v = 0; v < 256; ++v) {
    if ((v & kRowDraw.mask) >= kRowDraw.range) continue;
    const uint32_t y = (v & kRowDraw.mask) + 2;
    t[v] = kRowBytes * y | (32 * (y / 8)) << 16;
  }
  return t;
}();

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

// Bits first .. end - 1 (a multiple of 16 apart) of the masks of values a
// column takes (low byte below 156) and a row takes (bits 5 and 6 not both
// set: the low seven bits below 96), and the values' low bytes in lows.
inline void AcceptedValues(const uint16_t* values, int first, int end, uint8_t* lows,
                           uint64_t& columns, uint64_t& rows) {
  static_assert(kColumnDraw.mask == 255 && kColumnDraw.range == 156);
  static_assert(kRowDraw.mask == 127 && kRowDraw.range == 96);
#if defined(__SSE2__)
  const __m128i low_byte = _mm_set1_epi16(0xFF);
  const __m128i column_top = _mm_set1_epi8(static_cast<char>(kColumnDraw.range - 1));
  const __m128i row_reject = _mm_set1_epi8(0x60);
#pragma GCC unroll 4
  for (int i = first; i < end; i += 16) {
    const __m128i a =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)), low_byte);
    const __m128i b =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + 8)), low_byte);
    const __m128i low = _mm_packus_epi16(a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lows + i), low);
    const __m128i column = _mm_cmpeq_epi8(_mm_min_epu8(low, column_top), low);
    const __m128i row = _mm_cmpeq_epi8(_mm_and_si128(low, row_reject), row_reject);
    columns |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(column))} << i;
    rows |= uint64_t{static_cast<uint16_t>(~_mm_movemask_epi8(row))} << i;
  }
#else
  for (int i = first; i < end; ++i) {
    lows[i] = Low8(values[i]);
    columns |= uint64_t{(values[i] & kColumnDraw.mask) < kColumnDraw.range} << i;
    rows |= uint64_t{(values[i] & kRowDraw.mask) < kRowDraw.range} << i;
  }
#endif
}

// Bit i of the result is the XOR of bits 0..i of x.
uint64_t PrefixParity(uint64_t x) {
#pragma GCC unroll 6
  for (int k = 1; k < 64; k *= 2) x ^= x << k;
  return x;
}

// Spread moved up one place: bit i + 1 of the result is set if a bit of
// seeds at or below i is, with no bit of stops above it up to i (seeds and
// stops disjoint). It is the carry into each bit of one addition: ~stops
// plus seeds generates a carry at a seed and passes one on where there is
// neither.
uint64_t SpreadUpOnePlace(uint64_t seeds, uint64_t stops) {
  const uint64_t pass = ~stops ^ seeds;
  return (~stops + seeds) ^ pass;
}

// The values the coordinates take, column and row by turns, from the masks
// of the values each axis accepts: bit i set when value i is taken (the
// first 20 set bits are the 20 coordinates; later ones would be the next
// draw's, with the same first seed).
//
// Value i is taken when the axis sought at i accepts it, and then the other
// axis is sought. A value both axes accept therefore flips the axis sought, a
// value neither accepts keeps it, one only a column accepts leaves a row
// sought whatever went before, one only a row accepts a column. The axis
// sought after value i is then the one the last such one-sided value j <= i
// left, flipped once for each value both accept in j + 1 .. i: with the
// parities P of the values both accept, the bit left at j XOR P(j), carried
// up to i, XOR P(i).
inline uint64_t TakenValues(uint64_t columns, uint64_t rows) {
  const uint64_t both = columns & rows;
  const uint64_t column_only = columns & ~rows, row_only = rows & ~columns;
  const uint64_t parity = PrefixParity(both);
  const uint64_t leaves_row = (column_only & ~parity) | (row_only & parity);
  const uint64_t leaves_column = (column_only & parity) | (row_only & ~parity);
  // The axis sought after each value, moved up to the value it is sought
  // at; a column is sought first.
  const uint64_t row_sought = SpreadUpOnePlace(leaves_row, leaves_column) ^ (parity << 1);
  return columns ^ (row_sought & (columns ^ rows));
}

// Whether the draw's 20 coordinates are in take, the last of them value
// last (63: not among the values made), with no coordinate exhausting its
// retries: kDrawRetries values in a row before the last one taken that are
// not taken. Bit i of idle: values i .. i + 15 are not.
inline bool DrawComplete(uint64_t take, int last) {
  if (last == 63) return false;
  static_assert(kDrawRetries == 16);
  uint64_t idle = ~take;
#pragma GCC unroll 4
  for (int k = 1; k < kDrawRetries; k *= 2) idle &= idle >> k;
  return (idle & ((uint64_t{1} << (last - (kDrawRetries - 1))) - 1)) == 0;
}

constexpr uint64_t kNoValue = uint64_t{1} << 63;  // value 63 is never made

// The 20 coordinates' low bytes in the order taken, one set bit at a time;
// the index of the last.
inline int CoordinateBytesOneByOne(uint64_t take, const uint8_t* lows,
                                   std::array<uint8_t, 2 * kCandidates>& bytes) {
  uint64_t left = take;
  int at = 0;
#pragma GCC unroll 20
  for (uint8_t& b : bytes) {
    at = __builtin_ctzll(left | kNoValue);
    b = lows[at];
    left &= left - 1;
  }
  return at;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same by BMI2's bit gather: the taken bytes of each eight values
// packed to the bottom of a word, the words laid end to end (each store's
// tail is overwritten by the next). Eight words cover every value made.
template <int kWords>
__attribute__((target("bmi2,popcnt"))) inline int CoordinateBytesGathered(
    uint64_t take, const uint8_t* lows, std::array<uint8_t, 2 * kCandidates>& bytes) {
  constexpr uint64_t kByteBits = 0x0101010101010101;
  uint8_t packed[8 * kWords + 8];
  int length = 0;
#pragma GCC unroll 8
  for (int word = 0; word < kWords; ++word) {
    const uint64_t bits = take >> (8 * word) & 0xFF;
    uint64_t w;
    std::memcpy(&w, lows + 8 * word, 8);
    const uint64_t gathered = _pext_u64(w, _pdep_u64(bits, kByteBits) * 0xFF);
    std::memcpy(packed + length, &gathered, 8);
    length += __builtin_popcountll(bits);
  }
  std::memcpy(bytes.data(), packed, bytes.size());
  const uint64_t last = _pdep_u64(uint64_t{1} << (2 * kCandidates - 1), take);
  return __builtin_ctzll(last | kNoValue);
}

bool HasBitGather() {
  return __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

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

void MakePixelDirections(const RaytraceState& rt, PixelDirections& directions) {
  const CameraBasis& b = rt.Basis;
  const double zoom = rt.CameraZoom;
  directions.Camera = {-b.W.x * zoom, -b.W.y * zoom, -b.W.z * zoom};
  for (int x = 0; x < kImageWidth; ++x) {
    const double across = kAcross[x];
    directions.Across[x] = {across * b.U.x, across * b.U.y, across * b.U.z};
  }
  for (int y = 0; y < kImageHeight; ++y) {
    const double up = kUp[y];
    directions.Up[y] = {up * b.V.x * kVerticalExtent, up * b.V.y * kVerticalExtent,
                        up * b.V.z * kVerticalExtent};
  }
}

Vec3 PixelDirection(const PixelDirections& directions, int x, int y) {
  const auto& c = directions.Camera;
  const auto& a = directions.Across[x];
  const auto& u = directions.Up[y];
  const Vec3 d{static_cast<float>(c[0] + a[0] + u[0]), static_cast<float>(c[1] + a[1] + u[1]),
               static_cast<float>(c[2] + a[2] + u[2])};
  return DividedBy(d, std::sqrt(LengthSquared3(d)));  // Normalize3, two components at once
}

Channels ColourToChannels(const Vec3& colour, float gain) {
  const auto channel = [gain](float c) {
    float v = static_cast<float>(double{c} * gain);
    if (v > kChannelCap) v = static_cast<float>(kChannelCap);
    return Low8(Trunc(v * kChannelScale));  // traced colours are never negative
  };
  return {channel(colour.x), channel(colour.y), channel(colour.z)};
}

void ChooseRayPixelScalar(RaytraceState& rt, const uint8_t* ray_buffer, const Tables& tables,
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

// The draw's values do not depend on which of them are taken: the sequence
// of seeds is fixed by the first seed and the tick count, and the rule only
// picks the values that become coordinates. So the values are made in a
// row, without a test, the tests of both axes done on all of them at once,
// and which value each coordinate takes follows from those tests in bit
// masks (bit i: value i). Only a coordinate that runs out of retries takes
// its value another way; such a draw, and one that needs more values than
// are made, is left to the value-by-value rule.
namespace {
// Every draw finds at least kValuesAhead values made; they are made eight
// at a time, on from the last one made, so the making does not wait for the
// draw before to find its last seed.
constexpr int kValuesAhead = 96;
constexpr int kAheadBlock = 8;
static_assert(kValuesAhead >= 64);

inline void MakeValuesAhead(DrawAhead& ahead, uint16_t seed, uint16_t tick) {
  if (ahead.Tick != tick || ahead.Seed != seed) {
    ahead.Seed = seed;
    ahead.Tick = tick;
    ahead.Start = ahead.End = 0;
    ahead.Found = false;
  }
  constexpr int kRoom = static_cast<int>(std::tuple_size_v<decltype(ahead.Values)>);
  if (ahead.Start > kRoom - kValuesAhead - kAheadBlock) {
    std::copy(ahead.Values.begin() + ahead.Start, ahead.Values.begin() + ahead.End,
              ahead.Values.begin());
    ahead.End -= ahead.Start;
    ahead.Start = 0;
  }
  uint16_t s = ahead.End > ahead.Start ? ahead.Values[ahead.End - 1] : seed;
  while (ahead.End - ahead.Start < kValuesAhead) {
#pragma GCC unroll 8
    for (int i = 0; i < kAheadBlock; ++i) ahead.Values[ahead.End + i] = s = DrawStep(s, tick);
    ahead.End += kAheadBlock;
  }
}

template <bool kGather, int kWords>
[[gnu::always_inline]] inline int TakeBytes(uint64_t take, const uint8_t* lows,
                                            std::array<uint8_t, 2 * kCandidates>& bytes) {
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (kGather) return CoordinateBytesGathered<kWords>(take, lows, bytes);
#endif
  return CoordinateBytesOneByOne(take, lows, bytes);
}

// The candidates of the draw from seed under tick, into ahead: which values
// they take, their places and the last value taken. None of it reads the
// RayBuffer, so it is done as soon as the draw before has found its seed.
template <bool kGather>
[[gnu::always_inline]] inline void FindCandidatesBy(DrawAhead& ahead, uint16_t seed,
                                                    uint16_t tick) {
  MakeValuesAhead(ahead, seed, tick);
  if (ahead.Found) return;
  ahead.Found = true;
  // 40 values serve 49 draws in 50, 63 nearly all the rest. The tests are
  // done 16 values at a time; the values past those looked at are not taken.
  constexpr int kFirstValues = 40, kMostValues = 63;
  const auto made = [](int n) { return (uint64_t{1} << n) - 1; };
  const uint16_t* const values = ahead.Values.data() + ahead.Start;
  alignas(16) std::array<uint8_t, 64> lows;  // the values' low bytes
  std::array<uint8_t, 2 * kCandidates>& bytes = ahead.Bytes;
  uint64_t columns = 0, rows = 0;  // the values each axis accepts
  AcceptedValues(values, 0, 48, lows.data(), columns, rows);
  columns &= made(kFirstValues);
  rows &= made(kFirstValues);
  const uint64_t first_take = TakenValues(columns, rows);
  int last = TakeBytes<kGather, kFirstValues / 8>(first_take, lows.data(), bytes);
  if (!DrawComplete(first_take, last)) {
    columns &= made(32);
    rows &= made(32);
    AcceptedValues(values, 32, 64, lows.data(), columns, rows);
    columns &= made(kMostValues);
    rows &= made(kMostValues);
    const uint64_t take = TakenValues(columns, rows);
    last = TakeBytes<kGather, 8>(take, lows.data(), bytes);
    if (!DrawComplete(take, last)) {
      ahead.Last = -1;
      return;
    }
  }
  ahead.Last = last;
  // A candidate's pixel offset and block come from its two values through
  // one table each, added.
#pragma GCC unroll 10
  for (uint32_t candidate = 0; candidate < kCandidates; ++candidate) {
    ahead.Places[candidate] =
        kColumnPlace[bytes[2 * candidate]] + kRowPlace[bytes[2 * candidate + 1]];
  }
}

template <bool kGather>
[[gnu::always_inline]] inline void ChooseRayPixelBy(RaytraceState& rt, DrawAhead& ahead,
                                                    const uint8_t* ray_buffer, const Tables& tables,
                                                    uint16_t tick, int& x, int& y) {
  FindCandidatesBy<kGather>(ahead, rt.RaySeed, tick);
  if (ahead.Last < 0) {  // a coordinate runs out of its retries, or the values do
    ChooseRayPixelScalar(rt, ray_buffer, tables, tick, x, y);
    return;
  }
  // Each candidate's score, then its number, as one key: the largest is the
  // highest score and, among equal scores, the later candidate, what a scan
  // keeping every score >= the best gives.
  const uint8_t* const map = rt.BlockChangeMap[0].data();
  uint32_t best = 0;
#pragma GCC unroll 10
  for (uint32_t candidate = 0; candidate < kCandidates; ++candidate) {
    const uint32_t place = ahead.Places[candidate];
    const uint32_t score = ray_buffer[place & 0xFFFF] + tables.ChangeBonus[map[place >> 16]];
    best = std::max(best, score << 4 | candidate);
  }
  const uint32_t winner = best & 15;
  x = static_cast<int>(ahead.Bytes[2 * winner] + 2);
  y = static_cast<int>((ahead.Bytes[2 * winner + 1] & kRowDraw.mask) + 2);
  rt.RaySeed = ahead.Values[ahead.Start + ahead.Last];
  ahead.Seed = rt.RaySeed;
  ahead.Start += ahead.Last + 1;
  ahead.Found = false;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The whole draw built for BMI2, so that the gather is inlined.
__attribute__((target("bmi2,popcnt"))) void ChooseRayPixelGathered(RaytraceState& rt,
                                                                   DrawAhead& ahead,
                                                                   const uint8_t* ray_buffer,
                                                                   const Tables& tables,
                                                                   uint16_t tick, int& x, int& y) {
  ChooseRayPixelBy<true>(rt, ahead, ray_buffer, tables, tick, x, y);
}
__attribute__((target("bmi2,popcnt"))) void FindCandidatesGathered(DrawAhead& ahead, uint16_t seed,
                                                                   uint16_t tick) {
  FindCandidatesBy<true>(ahead, seed, tick);
}
#endif

}  // namespace

void ChooseRayPixel(RaytraceState& rt, DrawAhead& ahead, const uint8_t* ray_buffer,
                    const Tables& tables, uint16_t tick, int& x, int& y) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (HasBitGather()) {
    ChooseRayPixelGathered(rt, ahead, ray_buffer, tables, tick, x, y);
    return;
  }
#endif
  ChooseRayPixelBy<false>(rt, ahead, ray_buffer, tables, tick, x, y);
}

void ChooseRayPixel(RaytraceState& rt, const uint8_t* ray_buffer, const Tables& tables,
                    uint16_t tick, int& x, int& y) {
  DrawAhead ahead;
  ChooseRayPixel(rt, ahead, ray_buffer, tables, tick, x, y);
}

void FindCandidates(DrawAhead& ahead, uint16_t seed, uint16_t tick) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (HasBitGather()) {
    FindCandidatesGathered(ahead, seed, tick);
    return;
  }
#endif
  FindCandidatesBy<false>(ahead, seed, tick);
}

void ChooseRayPixelPortable(RaytraceState& rt, DrawAhead& ahead, const uint8_t* ray_buffer,
                            const Tables& tables, uint16_t tick, int& x, int& y) {
  ChooseRayPixelBy<false>(rt, ahead, ray_buffer, tables, tick, x, y);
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
  PixelDirections directions;
  MakePixelDirections(rt, directions);
  DrawAhead ahead;
  uint32_t count = 0;
  for (;;) {
    const int32_t now = static_cast<int32_t>(intro.music.TimerTickCount);
    if (now >= deadline && count >= rt.RaysFloor) break;
    if (count >= intro.settings.RaysMax) break;
    intro.pc.cpu.Charge(intro.costs.ray);
    // The charge can run the timer handler: the draw sees the tick count after it.
    const uint16_t tick = Low16(static_cast<int32_t>(intro.music.TimerTickCount));
    int x = 0, y = 0;
    ChooseRayPixel(rt, ahead, intro.blocks.RayBuffer, intro.tables, tick, x, y);
    const Vec3 direction = PixelDirection(directions, x, y);
    // The next draw's candidates do not wait for this ray: they are found
    // while its direction is divided and the ray cast.
    FindCandidates(ahead, rt.RaySeed, tick);
    Vec3 colour;
    TracePrimaryRay(tc, rt.CameraPosition, direction, colour, kPrimaryDepth);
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
  PixelDirections directions;
  MakePixelDirections(rt, directions);
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      Vec3 colour;
      TracePrimaryRay(tc, rt.CameraPosition, PixelDirection(directions, x, y), colour,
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
