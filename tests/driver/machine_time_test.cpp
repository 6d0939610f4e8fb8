// The program's work costs machine time on the fitted processor: frames
// raytraced at full brightness are FrameDelay apart with a ray count
// between the limits, and the options and fades move both as the budget
// rule says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "driver/main_loop.h"
#include "driver/startup.h"
#include "host/run/song_seek.h"
#include "raytrace/ray_budget.h"
#include "support/test_machine.h"

namespace q2 {
namespace {

struct PassFigures {
  double period_ms = 0;  // median time between the ends of successive passes
  double rays = 0;       // median RaysTraced
  int min_rays = 0, max_rays = 0;
  double at_a_limit = 0;  // fraction of passes with RaysMin or RaysMax rays
  int passes = 0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Run {
  std::vector<std::string> args;
  bool paused = false;  // the music paused right after the seek: one moment, refined
  int passes = 0;       // with paused: how many passes
};

// Runs the program from scene time t0 until t1 (or, paused, for a number of
// passes) and takes the figures of every pass after the first two, which
// start from the seek's deadline.
PassFigures Measure(double t0, double t1, const Run& run = {}) {
  testing::TestMachine m;
  Startup(m.intro, run.args);
  host::SeekToRow(m.intro, t0);
  if (run.paused) m.intro.music.MusicPaused = 1;
  std::vector<double> periods, rays;
  uint64_t last = m.machine.Now();
  int pass = 0, limited = 0;
  PassFigures f{.min_rays = 1 << 30};
  auto more = [&] {
    return run.paused ? pass < run.passes : m.intro.music.MusicTickCount / 384.0 < t1;
  };
  while (more()) {
    RunPass(m.intro);
    const uint64_t now = m.machine.Now();
    if (pass++ >= 2) {
      const int r = m.intro.raytrace.RaysTraced;
      periods.push_back(double(now - last) * 1000.0 / pc::MachineClock::kHz);
      rays.push_back(r);
      f.min_rays = std::min(f.min_rays, r);
      f.max_rays = std::max(f.max_rays, r);
      limited += r == m.intro.settings.RaysMin || r == m.intro.settings.RaysMax;
    }
    last = now;
  }
  f.period_ms = Median(periods);
  f.rays = Median(rays);
  f.passes = static_cast<int>(periods.size());
  f.at_a_limit = periods.empty() ? 0 : double(limited) / periods.size();
  return f;
}

// Stretches of each object set at full brightness (RayWeight 1).
struct SetRange {
  const char* set;
  double t0, t1;
};
constexpr SetRange kFullBrightness[] = {
    {"set 0: two spheres", 1.5, 3.5},
    {"set 1: two cylinders", 13.0, 15.0},
    {"set 2: spheres and pillars, rippled fog", 21.5, 24.5},
};

// The design point of the defaults: frames FrameDelay (130 ms) apart with a
// ray count the deadline decides, between RaysMin and RaysMax.
TEST(MachineTime, DefaultProcessorRaytracesEachSetAtTheDesignPoint) {
  for (const SetRange& r : kFullBrightness) {
    const PassFigures f = Measure(r.t0, r.t1);
    EXPECT_NEAR(f.period_ms, 130.0, 13.0) << r.set;
    EXPECT_GT(f.rays, 100) << r.set;
    EXPECT_LT(f.rays, 400) << r.set;
    EXPECT_LT(f.at_a_limit, 0.5) << r.set << ": most frames at RaysMin or RaysMax";
    EXPECT_GT(f.passes, 50) << r.set;
    std::printf("%s: median period %.1f ms, median rays %.0f (%d..%d), %d passes\n", r.set,
                f.period_ms, f.rays, f.min_rays, f.max_rays, f.passes);
  }
}

TEST(MachineTime, RayOptionsMoveThePeriodAndTheCountAsTheBudgetSays) {
  const double t0 = 22.0, t1 = 23.0;  // set 2 at full brightness, about 200 rays a frame
  const PassFigures defaults = Measure(t0, t1);
  // Twice the delay: nearly twice the period, where RaysMax cuts the longest
  // frames short; exactly so without that limit.
  const PassFigures slow = Measure(t0, t1, {.args = {"-delay", "260"}});
  EXPECT_GT(slow.period_ms / defaults.period_ms, 1.7) << "-delay 260";
  EXPECT_LT(slow.period_ms / defaults.period_ms, 2.1) << "-delay 260";
  const PassFigures unlimited = Measure(t0, t1, {.args = {"-delay", "260", "-rmax", "2000"}});
  EXPECT_NEAR(unlimited.period_ms / defaults.period_ms, 2.0, 0.1) << "-delay 260 -rmax 2000";
  EXPECT_GT(unlimited.rays, 1.8 * defaults.rays) << "-delay 260 -rmax 2000";
  const PassFigures capped = Measure(t0, t1, {.args = {"-rmax", "100"}});
  EXPECT_LE(capped.max_rays, 100) << "-rmax 100";
  EXPECT_LT(capped.period_ms, 0.8 * defaults.period_ms) << "-rmax 100";
  const PassFigures floor = Measure(t0, t1, {.args = {"-rmin", "300"}});
  EXPECT_GE(floor.min_rays, 300) << "-rmin 300";
  EXPECT_GE(defaults.period_ms, 0.9 * 130.0);
}

// At brightness b = 0.25 (RayWeight 0.0625, at scene time 0.25 between the
// first two key frames) w = 0.5: the deadline lies 65 ms after the end of
// tracing and the floor is 50 rays.
TEST(MachineTime, FadesShortenThePeriodAndLowerTheFloorWithTheRootOfBrightness) {
  const PassFigures fade = Measure(0.25, 0, {.paused = true, .passes = 40});
  EXPECT_NEAR(fade.period_ms, 65.0, 6.5);
  EXPECT_GE(fade.min_rays, 50);
  const PassFigures full = Measure(2.0, 0, {.paused = true, .passes = 40});
  EXPECT_NEAR(full.period_ms, 130.0, 13.0);
  EXPECT_GE(full.min_rays, 100);
  // Paused, the raytracer keeps refining the frozen moment.
  EXPECT_GT(full.rays, 100);
}

TEST(MachineTime, AFrameWhoseDeadlineHasPassedTracesExactlyTheFloor) {
  testing::TestMachine m;
  Startup(m.intro, {});
  host::SeekToRow(m.intro, 2.0);
  RunPass(m.intro);  // the scene of 2.0 set up, the clock running
  for (const uint16_t floor : {uint16_t{100}, uint16_t{37}, uint16_t{0}}) {
    m.intro.raytrace.RaysFloor = floor;
    const int32_t passed = static_cast<int32_t>(m.intro.music.TimerTickCount) - 1;
    EXPECT_EQ(TraceFrame(m.intro, passed), floor);
  }
}

// The timer keeps interrupting the raytracer: TimerTickCount moves while
// TraceFrame runs, interrupt by interrupt at the timer's moments, and the
// deadline stops it.
TEST(MachineTime, TimerInterruptsFallInsideTraceFrameAtTheirMoments) {
  testing::TestMachine m;
  Startup(m.intro, {});
  host::SeekToRow(m.intro, 2.0);
  RunPass(m.intro);
  pc::Pc& pc = m.machine;
  const uint32_t ticks_before = m.intro.music.TimerTickCount;
  const uint64_t next_before = pc.pit.NextInterruptAt();
  const uint64_t period = pc.pit.Period();
  const int32_t deadline = static_cast<int32_t>(ticks_before) + 50;
  const uint32_t rays = TraceFrame(m.intro, deadline);
  const uint32_t ticks = m.intro.music.TimerTickCount - ticks_before;
  EXPECT_GE(ticks, 50u);
  EXPECT_LE(ticks, 52u);  // stopped by the deadline, a ray later
  EXPECT_GT(rays, m.intro.raytrace.RaysFloor);
  EXPECT_LT(rays, m.intro.settings.RaysMax);
  // Every interrupt came at its own PIT moment, none is overdue.
  EXPECT_EQ(pc.pit.NextInterruptAt() - next_before, uint64_t{ticks} * period);
  EXPECT_EQ(pc.clock.SoundTime(), pc.pit.NextInterruptAt() - period);
  EXPECT_LT(pc.Now(), pc.pit.NextInterruptAt());
}

// How fast each processor is: the figures per set (printed for the notes;
// the slower ones stop at RaysMin, the faster at RaysMax).
TEST(MachineTime, FasterProcessorsTraceMoreRaysOrShorterFrames) {
  std::vector<double> rays_per_ms;
  for (const pc::CpuModel& cpu : pc::CpuModels()) {
    std::ostringstream out;
    pc::PcConfig config = testing::CapturingConfig(out);
    config.cpu = &cpu;
    pc::Pc machine(config);
    Intro intro(machine);
    Startup(intro, {});
    host::SeekToRow(intro, 13.0);
    for (int i = 0; i < 3; ++i) RunPass(intro);
    const uint64_t start = machine.Now();
    uint64_t rays = 0;
    for (int i = 0; i < 10; ++i) {
      RunPass(intro);
      rays += static_cast<uint64_t>(intro.raytrace.RaysTraced);
    }
    const double ms = double(machine.Now() - start) * 1000.0 / pc::MachineClock::kHz;
    rays_per_ms.push_back(double(rays) / ms);
    std::printf("%s: %.2f rays per ms of machine time in set 1\n", std::string(cpu.name).c_str(),
                rays_per_ms.back());
  }
  // Models are listed default first, then by speed.
  for (size_t i = 2; i < rays_per_ms.size(); ++i) EXPECT_GT(rays_per_ms[i], rays_per_ms[i - 1]);
  EXPECT_GT(rays_per_ms[0], rays_per_ms[1]);  // the 486 beats the 386 at the same clock
}

}  // namespace
}  // namespace q2
