// Ray placement, recording, block statistics and the frame's ray count.
#include "raytrace/ray_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "raytrace/camera_path.h"
#include "raytrace/scene_sets.h"
#include "raytrace_machine.h"
#include "state/random.h"

namespace q2 {
namespace {

using testing::RaytraceMachine;

TEST(BlockChange, StartsWithMapThreeAndEmptyStatistics) {
  testing::TestMachine m;
  RaytraceState& rt = m.intro.raytrace;
  rt.BlockChangeSum(-1, -1) = 7;
  rt.BlockChangeCount(13, 20) = 7;
  rt.BlockChangeMap[12][25] = 7;
  ResetBlockChange(m.intro.raytrace);
  for (int by = -1; by <= 13; ++by) {
    for (int bx = -1; bx <= 20; ++bx) {
      EXPECT_EQ(rt.BlockChangeSum(by, bx), 0);
      EXPECT_EQ(rt.BlockChangeCount(by, bx), 0);
    }
  }
  for (int by = 0; by < 13; ++by) {
    for (int bx = 0; bx < 32; ++bx) EXPECT_EQ(rt.BlockChangeMap[by][bx], bx < 20 ? 3 : 0);
  }
}

TEST(BlockChange, ReductionAndHalving) {
  struct Case {
    int32_t sum, count;
    uint8_t map;
    int32_t sum_after, count_after;
  };
  const Case cases[] = {
      {378, 6, 63, 189, 3},   // the first ray's block
      {189, 3, 63, 189, 3},   // its neighbours: a count of 3 is kept
      {339, 2, 169, 339, 2},  // an odd count halved earlier: above 113
      {7, 5, 1, 3, 2},       {0, 0, 0, 0, 0}, {5, 8, 0, 2, 4}, {600, 4, 150, 300, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sum);
    testing::TestMachine m;
    RaytraceState& rt = m.intro.raytrace;
    ResetBlockChange(m.intro.raytrace);
    rt.BlockChangeSum(12, 19) = c.sum;
    rt.BlockChangeCount(12, 19) = c.count;
    UpdateBlockChange(m.intro);
    EXPECT_EQ(rt.BlockChangeMap[12][19], c.map);
    EXPECT_EQ(rt.BlockChangeSum(12, 19), c.sum_after);
    EXPECT_EQ(rt.BlockChangeCount(12, 19), c.count_after);
    EXPECT_EQ(rt.BlockChangeMap[0][0], 0);  // no weight yet
  }
}

TEST(RecordRay, FirstRayStatistics) {
  RaytraceMachine m;
  RaytraceState& rt = m.intro.raytrace;
  m.Record(50, 60, {63, 63, 63});  // block (6, 7); change 189 from black
  EXPECT_EQ(rt.BlockChangeSum(7, 6), 378);
  EXPECT_EQ(rt.BlockChangeCount(7, 6), 6);
  for (const auto& [by, bx] : {std::pair{6, 6}, {8, 6}, {7, 5}, {7, 7}}) {
    EXPECT_EQ(rt.BlockChangeSum(by, bx), 189);
    EXPECT_EQ(rt.BlockChangeCount(by, bx), 3);
  }
  EXPECT_EQ(rt.BlockChangeCount(6, 5), 0);  // diagonal blocks get nothing
  UpdateBlockChange(m.intro);
  for (const auto& [by, bx] : {std::pair{7, 6}, {6, 6}, {8, 6}, {7, 5}, {7, 7}}) {
    EXPECT_EQ(rt.BlockChangeMap[by][bx], 63);
    EXPECT_EQ(rt.BlockChangeSum(by, bx), 189);
    EXPECT_EQ(rt.BlockChangeCount(by, bx), 3);
  }
  // The same colour again changes nothing but adds weight: the mean drops.
  m.Record(50, 60, {63, 63, 63});
  UpdateBlockChange(m.intro);
  EXPECT_EQ(rt.BlockChangeMap[7][6], 189 / 9);
  EXPECT_EQ(rt.BlockChangeMap[6][6], 189 / 6);
}

TEST(RecordRay, EdgeBlocksSpillIntoTheGuardRing) {
  RaytraceMachine m;
  RaytraceState& rt = m.intro.raytrace;
  m.Record(2, 97, {10, 0, 0});  // block (0, 12)
  EXPECT_EQ(rt.BlockChangeSum(12, 0), 20);
  EXPECT_EQ(rt.BlockChangeSum(12, -1), 10);
  EXPECT_EQ(rt.BlockChangeSum(13, 0), 10);
  m.Record(157, 2, {0, 0, 10});  // block (19, 0)
  EXPECT_EQ(rt.BlockChangeSum(0, 20), 10);
  EXPECT_EQ(rt.BlockChangeSum(-1, 19), 10);
  UpdateBlockChange(m.intro);
  EXPECT_EQ(rt.BlockChangeMap[12][0], 3);
  EXPECT_EQ(rt.BlockChangeMap[0][19], 3);
}

TEST(SplatTable, PatternOrderAndLevels) {
  const int expected[26][2] = {{1, 0},   {-1, 0},  {0, 1},  {0, -1}, {1, 1},   {-1, 1}, {-1, -1},
                               {1, -1},  {0, 2},   {0, -2}, {2, 0},  {-2, 0},  {1, 2},  {-1, 2},
                               {-1, -2}, {1, -2},  {2, 1},  {-2, 1}, {-2, -1}, {2, -1}, {2, 2},
                               {-2, 2},  {-2, -2}, {2, -2}, {0, 3},  {0, -3}};
  for (int i = 0; i < 26; ++i) {
    SCOPED_TRACE(i + 1);
    const SplatEntry& e = SplatTable[i];
    EXPECT_EQ(e.Dx, expected[i][0]);
    EXPECT_EQ(e.Dy, expected[i][1]);
    // 8 x the distance, rounded: 8, 11, 16, 18, 23, 24.
    EXPECT_EQ(e.Level, std::lround(8 * std::sqrt(e.Dx * e.Dx + e.Dy * e.Dy)));
    EXPECT_EQ(e.Offset, 4 * (160 * e.Dy + e.Dx));
  }
}

TEST(RecordRay, PaintsStalerNeighboursWithTheirLevel) {
  RaytraceMachine m;
  m.Record(40, 40, {10, 20, 30});
  EXPECT_EQ(LoadPixel(m.intro.blocks.RayBuffer, PixelOffset(40, 40)), 0x1E140A00u);
  for (const SplatEntry& e : SplatTable) {
    EXPECT_EQ(LoadPixel(m.intro.blocks.RayBuffer, PixelOffset(40 + e.Dx, 40 + e.Dy)),
              0x1E140A00u | e.Level)
        << int{e.Dx} << "," << int{e.Dy};
  }
  for (const auto& [x, y] : {std::pair{43, 40}, {40, 44}, {37, 38}, {41, 43}}) {
    EXPECT_EQ(LoadPixel(m.intro.blocks.RayBuffer, PixelOffset(x, y)), kRayBufferClear);
  }
}

TEST(RecordRay, SplatReplacesOnlyStrictlyStalerTargets) {
  struct Case {
    uint8_t staleness;
    int dx, dy;  // level 8, 11, 24
    bool painted;
  };
  const Case cases[] = {{8, 1, 0, false}, {9, 1, 0, true},   {0, 1, 0, false}, {11, 1, 1, false},
                        {12, 1, 1, true}, {128, 0, 3, true}, {24, 0, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.staleness} << " at " << c.dx << "," << c.dy);
    RaytraceMachine m;
    uint8_t* target = m.Ray(80 + c.dx, 50 + c.dy);
    target[0] = c.staleness;
    target[1] = 5;
    m.Record(80, 50, {100, 100, 100});
    EXPECT_EQ(target[1], c.painted ? 100 : 5);
  }
}

TEST(RecordRay, SplatsNeverLeaveTheImage) {
  RaytraceMachine m;
  uint8_t* block = m.intro.blocks.RayBuffer;
  for (uint32_t i = kImageBytes; i < kBlockSize; ++i) block[i] = 0xEE;
  for (int x = 2; x <= 157; ++x) {
    m.Record(x, 2, {1, 2, 3});
    m.Record(x, 97, {1, 2, 3});
  }
  for (uint32_t i = kImageBytes; i < kBlockSize; ++i) ASSERT_EQ(block[i], 0xEE) << i;
  EXPECT_EQ(m.Ray(50, 0)[0], 16);  // two rows up is inside
  EXPECT_EQ(m.Ray(50, 99)[0], 16);
  EXPECT_EQ(m.Ray(0, 50)[0], 128);  // untouched rows in between
}

TEST(PaintSplat, GivesTheBytesOfTheEntryByEntryOrder) {
  // Staleness 0..30 lies on both sides of every level; rows and columns at
  // the edges are among the pixels.
  RaytraceMachine m;
  Random& random = m.intro.random;
  std::vector<uint8_t> lanes(kBlockSize), scalar(kBlockSize);
  const auto scramble = [&](int from_row, int to_row) {
    for (int y = std::max(from_row, 0); y <= std::min(to_row, 99); ++y) {
      for (int x = 0; x < 160; ++x) {
        lanes[PixelOffset(x, y)] = static_cast<uint8_t>(random.Below(31));
        lanes[PixelOffset(x, y) + 1] = static_cast<uint8_t>(random.Below(114));
      }
    }
  };
  scramble(0, 99);
  // The bytes after the image, inside the block, are not the splat's from
  // the candidates' columns: the lanes at the last row's right end reach
  // them and must leave them be. Staleness 128 there, staler than any level.
  const auto past = [](uint32_t i) { return static_cast<uint8_t>(0x80 + 7 * (i - kImageBytes)); };
  for (uint32_t i = kImageBytes; i < kImageBytes + 16; ++i) lanes[i] = past(i);
  // The corners of the candidates' columns first.
  constexpr std::array<std::array<int, 2>, 6> kCorners{
      {{157, 99}, {157, 0}, {2, 99}, {2, 0}, {156, 99}, {157, 98}}};
  for (int round = 0; round < 1500; ++round) {
    const bool corner = round < static_cast<int>(kCorners.size());
    const int x = corner        ? kCorners[round][0]
                  : round < 160 ? round
                                : static_cast<int>(random.Below(160));
    const int y = corner        ? kCorners[round][1]
                  : round < 100 ? round
                                : static_cast<int>(random.Below(100));
    scramble(y - 3, y + 3);
    std::copy(lanes.begin(), lanes.end(), scalar.begin());
    const uint32_t colour = (random.Below(114) << 8) | (random.Below(114) << 24);
    PaintSplat(lanes.data(), x, y, colour);
    PaintSplatScalar(scalar.data(), x, y, colour);
    ASSERT_TRUE(std::equal(lanes.begin(), lanes.end(), scalar.begin())) << x << "," << y;
    if (round + 1 == static_cast<int>(kCorners.size())) {
      for (uint32_t i = kImageBytes; i < kImageBytes + 16; ++i) ASSERT_EQ(lanes[i], past(i)) << i;
    }
  }
}

TEST(ColourToChannels, GainCapAndScale) {
  struct Case {
    Vec3 colour;
    float gain;
    Channels expected;
  };
  const Case cases[] = {
      {{1.0f, 2.0f, 0.1f}, 0.5f, {31, 63, 3}},
      {{1.0f, 2.0f, 0.1f}, 2.0f, {113, 113, 12}},
      {{0, 0, 0}, 1.0f, {0, 0, 0}},
      {{1e30f, 1.8f, 1.7999f}, 1.0f, {113, 113, 113}},
      {{INFINITY, 0.5f, 1.0f}, 1.0f, {113, 31, 63}},
  };
  for (const Case& c : cases) {
    const Channels v = ColourToChannels(c.colour, c.gain);
    EXPECT_EQ(v.Red, c.expected.Red);
    EXPECT_EQ(v.Green, c.expected.Green);
    EXPECT_EQ(v.Blue, c.expected.Blue);
  }
}

TEST(PrimaryRay, ThroughTheCameraBasis) {
  struct Case {
    double x, y;
    Vec3 unnormalised;  // -W zoom + (x/160 - 0.5) U + (0.5 - y/100) 0.6 V at clock 0
  };
  const Case cases[] = {
      {80, 50, {0, 0, 0.6f}},
      {0, 0, {0.5f, 0.3f, 0.6f}},
      {160, 100, {-0.5f, -0.3f, 0.6f}},
      {120, 25, {-0.25f, 0.15f, 0.6f}},
  };
  testing::TestMachine m;
  UpdateCameraPath(m.intro, 0.0f);
  for (const Case& c : cases) {
    const Vec3 d = PrimaryRayDirection(m.intro.raytrace, c.x, c.y);
    const double length = std::sqrt(Dot3(c.unnormalised, c.unnormalised));
    EXPECT_NEAR(d.x, c.unnormalised.x / length, 1e-6);
    EXPECT_NEAR(d.y, c.unnormalised.y / length, 1e-6);
    EXPECT_NEAR(d.z, c.unnormalised.z / length, 1e-6);
  }
}

TEST(PrimaryRay, PixelDirectionsGiveTheSinglesOfTheWholeSum) {
  // Cameras of every object set, turned and zoomed (clock 7.5: zoom between
  // 0.6 and 1), each pixel against PrimaryRayDirection bit for bit.
  testing::TestMachine m;
  for (const float clock : {0.0f, 3.2f, 7.5f, 13.5f, 20.5f, 22.7f}) {
    UpdateCameraPath(m.intro, clock);
    PixelDirections directions;
    MakePixelDirections(m.intro.raytrace, directions);
    int mismatches = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) {
        const Vec3 d = PixelDirection(directions, x, y);
        const Vec3 e = PrimaryRayDirection(m.intro.raytrace, x, y);
        if (std::memcmp(&d, &e, sizeof d) != 0 && ++mismatches <= 3) {
          ADD_FAILURE() << "clock " << clock << " pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "clock " << clock;
  }
}

// Staleness s everywhere and map value v in every block.
void Uniform(RaytraceMachine& m, uint8_t staleness, uint8_t map) {
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) m.Ray(x, y)[0] = staleness;
  }
  for (auto& row : m.intro.raytrace.BlockChangeMap) row.fill(map);
}

TEST(ChooseRayPixel, HighestScoreWins) {
  // Left half: staleness 128 in blocks of map 19 scores 128 + 81 = 209;
  // right half: staleness 100 in blocks of map 20 scores 100 + 100 = 200.
  RaytraceMachine m;
  Uniform(m, 100, 20);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 80; ++x) m.Ray(x, y)[0] = 128;
  }
  for (auto& row : m.intro.raytrace.BlockChangeMap) std::fill(row.begin(), row.begin() + 10, 19);
  int left = 0;
  const int draws = 2000;
  for (int i = 0; i < draws; ++i) {
    int x = -1, y = -1;
    m.Choose(x, y);
    if (x < 80) ++left;
  }
  // All ten candidates fall into the right half once in 1024 draws.
  EXPECT_GE(left, draws * 99 / 100);
}

// 400 rays a frame, the tick count moving on every third ray as it does on
// the default processor (or standing still with rays_per_tick 0).
struct DrawnFrames {
  int counts[13][20] = {};
  std::set<int> pixels;
  bool inside = true;  // every pixel in columns 2..157, rows 2..97
};
DrawnFrames DrawFrames(uint32_t first_tick, int rays_per_tick) {
  RaytraceMachine m;
  Uniform(m, 128, 0);  // every candidate scores alike: the last one wins
  m.intro.music.TimerTickCount = first_tick;
  RaytraceState& rt = m.intro.raytrace;
  DrawnFrames drawn;
  for (int frame = 0; frame < 50; ++frame) {
    rt.RaySeed = static_cast<uint16_t>(m.intro.random.Below(65535));
    for (int ray = 0; ray < 400; ++ray) {
      if (rays_per_tick > 0 && ray % rays_per_tick == 0) ++m.intro.music.TimerTickCount;
      int x = -1, y = -1;
      m.Choose(x, y);
      drawn.inside &= x >= 2 && x <= 157 && y >= 2 && y <= 97;
      ++drawn.counts[y / 8][x / 8];
      drawn.pixels.insert(160 * y + x);
    }
  }
  return drawn;
}

TEST(ChooseRayPixel, MovingTickCountSpreadsTheRays) {
  for (const uint32_t tick : {0u, 255u, 65280u, 65535u, 0x12345678u}) {
    SCOPED_TRACE(tick);
    const DrawnFrames drawn = DrawFrames(tick, 3);
    EXPECT_TRUE(drawn.inside);
    for (int by = 0; by < 13; ++by) {
      for (int bx = 0; bx < 20; ++bx) EXPECT_GT(drawn.counts[by][bx], 0) << bx << "," << by;
    }
    // 20,000 uniform draws over 14,976 pixels reach about 11,000 of them.
    EXPECT_GT(drawn.pixels.size(), 8000u);
  }
}

TEST(ChooseRayPixel, FrozenTickCountKeepsEveryDrawFiniteAndInside) {
  // With the tick count standing still, 0, 256 and 0xFF00 keep the draw in
  // cycles of two or 256 values, many of them rejected: the bounded retry
  // ends every coordinate.
  for (const uint32_t tick : {0u, 256u, 65280u, 65535u}) {
    SCOPED_TRACE(tick);
    EXPECT_TRUE(DrawFrames(tick, 0).inside);
  }
}

// The candidate draw as the rule states it, one value at a time: low byte ^=
// high byte, then the low 16 bits of the tick count added; a coordinate
// taken modulo its range after 16 rejected values.
struct RuleDraw {
  uint16_t seed;
  uint16_t tick;

  int Coordinate(int mask, int range) {
    for (int retry = 0; retry < 16; ++retry) {
      seed = static_cast<uint16_t>((seed & 0xFF00) | ((seed & 0xFF) ^ (seed >> 8)));
      seed = static_cast<uint16_t>(seed + tick);
      if ((seed & mask) < range) return seed & mask;
    }
    return seed % range;
  }
};

// A RayBuffer and block map where equal scores are common (staleness 0..3,
// map values 0..7): the later candidate must win them.
void FillWithCloseScores(RaytraceMachine& m) {
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) m.Ray(x, y)[0] = static_cast<uint8_t>(m.intro.random.Below(4));
  }
  for (auto& row : m.intro.raytrace.BlockChangeMap) {
    for (uint8_t& v : row) v = static_cast<uint8_t>(m.intro.random.Below(8));
  }
}

TEST(ChooseRayPixel, FollowsTheDrawRuleForAnySeedAndTick) {
  // Staleness 0..3 and map values 0..7 make equal scores common: the later
  // candidate must win them. Ticks 0, 256 and 0xFF00 keep the draw in short
  // cycles that exhaust the retries.
  RaytraceMachine m;
  FillWithCloseScores(m);
  RaytraceState& rt = m.intro.raytrace;
  for (const uint16_t tick : {0, 1, 3, 255, 256, 0x1234, 0xFF00, 0xFFFF}) {
    for (uint32_t seed = 0; seed < 65535; seed += 97) {
      m.intro.music.TimerTickCount = 0xABCD0000u | tick;  // only the low 16 bits count
      rt.RaySeed = static_cast<uint16_t>(seed);
      RuleDraw rule{static_cast<uint16_t>(seed), tick};
      for (int ray = 0; ray < 5; ++ray) {
        SCOPED_TRACE(::testing::Message() << "tick " << tick << " seed " << seed << " ray " << ray);
        int best = 0, expected_x = -1, expected_y = -1;
        for (int candidate = 0; candidate < 10; ++candidate) {
          const int cx = rule.Coordinate(255, 156) + 2;
          const int cy = rule.Coordinate(127, 96) + 2;
          const int score =
              m.Ray(cx, cy)[0] + m.intro.tables.ChangeBonus[rt.BlockChangeMap[cy / 8][cx / 8]];
          if (score >= best) {
            best = score;
            expected_x = cx;
            expected_y = cy;
          }
        }
        int x = -1, y = -1;
        m.Choose(x, y);
        ASSERT_EQ(x, expected_x);
        ASSERT_EQ(y, expected_y);
        ASSERT_EQ(rt.RaySeed, rule.seed);
      }
    }
  }
}

using DrawWay = void (*)(RaytraceState&, DrawAhead&, const uint8_t*, const Tables&, uint16_t, int&,
                         int&);
// As TraceFrame draws: the next draw's candidates found right after this
// one, before the RayBuffer changes (and perhaps the seed or tick count).
void ChooseThenFindNext(RaytraceState& rt, DrawAhead& ahead, const uint8_t* ray_buffer,
                        const Tables& tables, uint16_t tick, int& x, int& y) {
  ChooseRayPixel(rt, ahead, ray_buffer, tables, tick, x, y);
  FindCandidates(ahead, rt.RaySeed, tick);
}
// By BMI2 where this processor has it, and without.
constexpr struct {
  const char* name;
  DrawWay choose;
} kDrawWays[] = {{"ChooseRayPixel", ChooseRayPixel},
                 {"ChooseRayPixelPortable", ChooseRayPixelPortable},
                 {"ChooseRayPixel, next candidates found ahead", ChooseThenFindNext}};

TEST(ChooseRayPixel, GivesTheValueByValueChoiceForEverySeed) {
  // Ticks that keep the values in short cycles (0, 256, 0xFF00, 0xFFFF:
  // every coordinate's retries run out), that need more than 32 values now
  // and then, and ordinary ones; nothing made ahead.
  RaytraceMachine m;
  FillWithCloseScores(m);
  RaytraceState& rt = m.intro.raytrace;
  for (const auto& way : kDrawWays) {
    for (const uint16_t tick :
         {0, 1, 2, 3, 7, 100, 255, 256, 257, 0x1234, 0x8000, 0xFF00, 0xFFFF}) {
      int mismatches = 0;
      for (uint32_t seed = 0; seed < 65536; ++seed) {
        int x = -1, y = -1, scalar_x = -1, scalar_y = -1;
        rt.RaySeed = static_cast<uint16_t>(seed);
        ChooseRayPixelScalar(rt, m.intro.blocks.RayBuffer, m.intro.tables, tick, scalar_x,
                             scalar_y);
        const uint16_t scalar_seed = rt.RaySeed;
        rt.RaySeed = static_cast<uint16_t>(seed);
        DrawAhead ahead;
        way.choose(rt, ahead, m.intro.blocks.RayBuffer, m.intro.tables, tick, x, y);
        if ((x != scalar_x || y != scalar_y || rt.RaySeed != scalar_seed) && ++mismatches <= 3) {
          ADD_FAILURE() << way.name << " tick " << tick << " seed " << seed << ": " << x << "," << y
                        << " seed " << rt.RaySeed << " instead of " << scalar_x << "," << scalar_y
                        << " seed " << scalar_seed;
        }
      }
      EXPECT_EQ(mismatches, 0) << way.name << " tick " << tick;
    }
  }
}

TEST(ChooseRayPixel, ValuesMadeAheadGiveTheValueByValueChoice) {
  // Runs of draws sharing their values made ahead, as in a frame: the tick
  // count standing for a few draws or many and then moving (to a tick that
  // exhausts the retries now and then, or back to one seen before), the
  // seed set afresh now and then, and the pixels painted so the scores
  // change between draws.
  RaytraceMachine m;
  FillWithCloseScores(m);
  RaytraceState& rt = m.intro.raytrace;
  uint8_t* const buffer = m.intro.blocks.RayBuffer;
  constexpr uint16_t kTicks[] = {7, 8, 0, 9, 256, 0x1234, 8, 0xFFFF, 10, 11};
  for (const auto& way : kDrawWays) {
    Random random;
    DrawAhead ahead;
    uint16_t seed = 4321;
    int mismatches = 0;
    for (int run = 0; run < 4000; ++run) {
      const uint16_t tick = kTicks[random.Below(static_cast<uint32_t>(std::size(kTicks)))];
      if (random.Below(8) == 0) seed = static_cast<uint16_t>(random.Below(65535));
      const int draws = 1 + static_cast<int>(random.Below(run % 2 == 0 ? 4 : 60));
      for (int draw = 0; draw < draws; ++draw) {
        int x = -1, y = -1, scalar_x = -1, scalar_y = -1;
        rt.RaySeed = seed;
        ChooseRayPixelScalar(rt, buffer, m.intro.tables, tick, scalar_x, scalar_y);
        const uint16_t scalar_seed = rt.RaySeed;
        rt.RaySeed = seed;
        way.choose(rt, ahead, buffer, m.intro.tables, tick, x, y);
        if ((x != scalar_x || y != scalar_y || rt.RaySeed != scalar_seed) && ++mismatches <= 3) {
          ADD_FAILURE() << way.name << " run " << run << " draw " << draw << " tick " << tick
                        << " seed " << seed << ": " << x << "," << y << " seed " << rt.RaySeed
                        << " instead of " << scalar_x << "," << scalar_y << " seed " << scalar_seed;
        }
        seed = scalar_seed;
        m.Ray(scalar_x, scalar_y)[0] = static_cast<uint8_t>(random.Below(4));
      }
    }
    EXPECT_EQ(mismatches, 0) << way.name;
  }
}

struct BudgetCase {
  const char* name;
  uint32_t tick;
  int32_t deadline;
  uint16_t floor, max;
  uint32_t traced;
};

TEST(TraceFrame, StoppingRule) {
  const BudgetCase cases[] = {
      {"deadline passed: the floor", 1000, 500, 100, 400, 100},
      {"deadline at the tick: the floor", 1000, 1000, 100, 400, 100},
      {"deadline ahead, frozen clock: the maximum", 1000, 2000, 100, 400, 400},
      {"maximum below the floor", 1000, 500, 100, 60, 60},
      {"maximum 0", 1000, 2000, 100, 0, 0},
      {"floor 0, deadline passed", 1000, 500, 0, 400, 0},
      {"tick negative as signed: deadline ahead", 0x80000010u, 5, 10, 30, 30},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    RaytraceMachine m;
    LoadSceneSet(m.intro.raytrace, 2.0f);
    UpdateCameraPath(m.intro, 2.0f);
    m.intro.music.TimerTickCount = c.tick;
    m.intro.raytrace.RaysFloor = c.floor;
    m.intro.settings.RaysMax = c.max;
    EXPECT_EQ(TraceFrame(m.intro, c.deadline), c.traced);
    int fresh = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) fresh += m.Ray(x, y)[0] == 0;
    }
    EXPECT_LE(fresh, static_cast<int>(c.traced));
    EXPECT_EQ(fresh > 0, c.traced > 0);
  }
}

TEST(TraceFrame, PreparesTheObjectsFirst) {
  RaytraceMachine m;
  LoadSceneSet(m.intro.raytrace, 2.0f);
  UpdateCameraPath(m.intro, 2.0f);
  m.intro.settings.RaysMax = 1;
  TraceFrame(m.intro, 0);
  EXPECT_EQ(m.intro.raytrace.Object(2).CameraC, 9600.0f);
}

TEST(RunRaytracerStep, PacesTheNextFrameByTheFourthRootOfTheWeight) {
  struct Case {
    float weight;
    int16_t delay;
    uint16_t rays_min;
    int32_t deadline_after_tick;
    uint16_t floor;
  };
  const Case cases[] = {
      {0.0625f, 130, 100, 65, 50},  // b = 0.25: w = 0.5
      {1.0f, 130, 100, 130, 100},
      {0.0f, 130, 100, 0, 0},
      {1.0f, -100, 100, -100, 100},  // a delay above 32767 reads negative: deadline passed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    testing::TestMachine m;
    m.intro.music.TimerTickCount = 5000;
    m.intro.raytrace.RayWeight = c.weight;
    m.intro.settings.FrameDelay = c.delay;
    m.intro.settings.RaysMin = c.rays_min;
    RunRaytracerStep(m.intro);  // RayGain 0: no tracing
    EXPECT_EQ(m.intro.raytrace.RayDeadline, 5000 + c.deadline_after_tick);
    EXPECT_EQ(m.intro.raytrace.RaysFloor, c.floor);
  }
}

TEST(RunRaytracerStep, TracesWhileTheGainIsOnAndClearsOnceWhenItGoesDark) {
  RaytraceMachine m;
  RaytraceState& rt = m.intro.raytrace;
  LoadSceneSet(m.intro.raytrace, 2.0f);
  UpdateCameraPath(m.intro, 2.0f);
  rt.RayDeadline = 0;
  rt.RaysFloor = 100;
  m.intro.music.TimerTickCount = 10;
  RunRaytracerStep(m.intro);
  EXPECT_EQ(rt.RaysTraced, 100);

  m.Ray(80, 50)[0] = 5;
  rt.RayGainPrevious = rt.RayGain;
  rt.RayGain = 0.0001f;  // not above the threshold
  RunRaytracerStep(m.intro);
  EXPECT_EQ(LoadPixel(m.intro.blocks.RayBuffer, PixelOffset(80, 50)), kRayBufferClear);
  EXPECT_EQ(rt.RaysTraced, 100);

  m.Ray(80, 50)[0] = 5;
  rt.RayGainPrevious = rt.RayGain;
  RunRaytracerStep(m.intro);
  EXPECT_EQ(m.Ray(80, 50)[0], 5);  // later dark frames leave the picture
}

}  // namespace
}  // namespace q2

namespace q2 {
namespace {

TEST(TraceFrame, StillSceneConvergesToTheTracedPicture) {
  // Frames of 400 rays with the output pass's staleness aging in between
  // (grow by the block's map value, limited to 1..128): in a scene that does
  // not move, every pixel a candidate can reach is soon traced directly.
  RaytraceMachine still;
  LoadSceneSet(still.intro.raytrace, 2.0f);
  UpdateCameraPath(still.intro, 2.0f);
  TraceEveryPixel(still.intro);

  RaytraceMachine m;
  LoadSceneSet(m.intro.raytrace, 2.0f);
  UpdateCameraPath(m.intro, 2.0f);
  ResetBlockChange(m.intro.raytrace);
  for (int frame = 0; frame < 150; ++frame) {
    // No timer here: the tick count moves on by a frame's 130 ms between
    // frames and stands still within one, ahead of the deadline.
    const int32_t tick = 130 * frame + 7;
    m.intro.music.TimerTickCount = static_cast<uint32_t>(tick);
    ASSERT_EQ(TraceFrame(m.intro, tick + 1), 400u);
    UpdateBlockChange(m.intro);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) {
        uint8_t& staleness = m.Ray(x, y)[0];
        const int grown = staleness + m.intro.raytrace.BlockChangeMap[y / 8][x / 8];
        staleness = static_cast<uint8_t>(std::clamp(grown, 1, 128));
      }
    }
  }
  int same = 0, reachable = 0;
  for (int y = 2; y <= 97; ++y) {
    for (int x = 2; x <= 157; ++x) {
      ++reachable;
      same += std::equal(m.Ray(x, y) + 1, m.Ray(x, y) + 4, still.Ray(x, y) + 1);
    }
  }
  EXPECT_GE(same, reachable * 99 / 100);
}

}  // namespace
}  // namespace q2
