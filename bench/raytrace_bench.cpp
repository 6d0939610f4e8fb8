// The raytracer's costs: rays per second through TraceFrame for each object
// set with fog on and off, the fixed work of a ray (its pixel's choice, its
// recording), a whole image traced once, and one frame's lens flares with the
// light on screen.
#include <benchmark/benchmark.h>

#include "display/alloc_segment.h"
#include "display/frame_buffer.h"
#include "driver/build_tables.h"
#include "raytrace/camera_path.h"
#include "raytrace/lens_flares.h"
#include "raytrace/ray_budget.h"
#include "raytrace/scene_sets.h"
#include "state/intro.h"

namespace {

constexpr float kSetClocks[] = {2.0f, 13.5f, 20.5f};  // one moment at full brightness per set

struct RaytraceRig {
  pc::Pc machine;
  q2::Intro intro{machine};

  RaytraceRig(float clock, bool fog) {
    intro.blocks.RayBuffer = q2::AllocSegment(intro.pc);
    intro.blocks.FrameBuffer = q2::AllocSegment(intro.pc);
    intro.blocks.GlowMaps = q2::AllocSegment(intro.pc);
    intro.blocks.WarpTable = q2::AllocSegment(intro.pc);
    q2::BuildTables(intro);
    q2::FillDwords(intro.blocks.RayBuffer, 16384, q2::kRayBufferClear);
    q2::FillDwords(intro.blocks.FrameBuffer, 16384, 0);
    intro.settings.FogEnabled = fog ? 1 : 0;
    intro.display.ImageEnergy = 1.0f;
    q2::LoadSceneSet(intro.raytrace, clock);
    q2::UpdateCameraPath(intro, clock);
  }
};

// A frame of RaysMax rays: no timer handler counts ticks here, so the
// deadline never comes. The tick count moves on by a frame's 130 ms between
// frames (the candidate draw needs it to move) and stands still within one.
void BM_RaytraceTraceFrame(benchmark::State& state) {
  RaytraceRig rig(kSetClocks[state.range(0)], state.range(1) != 0);
  rig.intro.settings.RaysMax = 400;
  uint64_t rays = 0;
  int32_t tick = 7;
  for (auto _ : state) {
    rig.intro.music.TimerTickCount = static_cast<uint32_t>(tick);
    rays += q2::TraceFrame(rig.intro, tick + 1);
    tick += 130;
    q2::UpdateBlockChange(rig.intro);
    // The rays' work moves the machine clock and so makes sound, which a
    // front end would take away.
    rig.machine.audio.samples.clear();
  }
  state.counters["rays_per_second"] =
      benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaytraceTraceFrame)
    ->ArgNames({"set", "fog"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The fixed work of a ray before and after its casting: the choice among ten
// candidates, and the recording with its splat, on the RayBuffer a few
// frames of set 1 leave.
void BM_RaytraceChooseRayPixel(benchmark::State& state) {
  RaytraceRig rig(kSetClocks[1], false);
  for (int frame = 0; frame < 10; ++frame) {
    rig.intro.music.TimerTickCount = 7 + 130 * frame;
    q2::TraceFrame(rig.intro, 8 + 130 * frame);
  }
  rig.machine.audio.samples.clear();
  q2::RaytraceState& rt = rig.intro.raytrace;
  q2::DrawAhead ahead;
  uint16_t tick = 7;
  for (auto _ : state) {
    int x = 0, y = 0;
    q2::ChooseRayPixel(rt, ahead, rig.intro.blocks.RayBuffer, rig.intro.tables, tick, x, y);
    tick = static_cast<uint16_t>(tick + (x & 1));  // now and then a new millisecond
    benchmark::DoNotOptimize(y);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RaytraceChooseRayPixel);

void BM_RaytraceRecordRay(benchmark::State& state) {
  RaytraceRig rig(kSetClocks[1], false);
  for (int frame = 0; frame < 10; ++frame) {
    rig.intro.music.TimerTickCount = 7 + 130 * frame;
    q2::TraceFrame(rig.intro, 8 + 130 * frame);
  }
  rig.machine.audio.samples.clear();
  q2::RaytraceState& rt = rig.intro.raytrace;
  uint32_t i = 0;
  for (auto _ : state) {
    // Pixels and colours spread as rays would land: a fixed stride through
    // the candidates' columns and rows.
    const int x = 2 + static_cast<int>(i * 37 % 156), y = 2 + static_cast<int>(i * 11 % 96);
    q2::RecordRay(rt, rig.intro.blocks.RayBuffer, rig.intro.tables, x, y,
                  {static_cast<uint8_t>(i % 64), 20, static_cast<uint8_t>(i % 113)});
    ++i;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RaytraceRecordRay);

// Every one of the 16,000 pixels traced once.
void BM_RaytraceFullImage(benchmark::State& state) {
  RaytraceRig rig(kSetClocks[state.range(0)], true);
  for (auto _ : state) q2::TraceEveryPixel(rig.intro);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 16000);
}
BENCHMARK(BM_RaytraceFullImage)->ArgName("set")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Glow, main sprite and fifteen string sprites, light on screen (set 0 at
// clock 2, beside the mirror ball).
void BM_RaytraceLensFlares(benchmark::State& state) {
  RaytraceRig rig(kSetClocks[0], true);
  q2::PrepareObjects(rig.intro.raytrace);
  for (auto _ : state) {
    q2::DrawLensFlares(rig.intro);
    rig.intro.display.ImageEnergy = 1.0f;
    benchmark::DoNotOptimize(rig.intro.blocks.FrameBuffer[0]);
  }
}
BENCHMARK(BM_RaytraceLensFlares)->Unit(benchmark::kMicrosecond);

}  // namespace
