// One frame's work of each layer, and the start-up table build.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/alloc_segment.h"
#include "display/frame_buffer.h"
#include "driver/build_tables.h"
#include "layers/greeting_names.h"
#include "layers/ground_plane.h"
#include "layers/text.h"
#include "layers/warp_layers.h"
#include "state/intro.h"

namespace {

// A machine with its four segments allocated, the tables built, the FrameBuffer zeroed (0x4000
// dwords, 64 KB) and a colour ramp set, ready for a layer to draw.
struct LayersMachine {
  pc::Pc machine;
  q2::Intro intro{machine};
  LayersMachine() {
    intro.blocks.RayBuffer = q2::AllocSegment(intro.pc);
    intro.blocks.FrameBuffer = q2::AllocSegment(intro.pc);
    intro.blocks.GlowMaps = q2::AllocSegment(intro.pc);
    intro.blocks.WarpTable = q2::AllocSegment(intro.pc);
    q2::BuildTables(intro);
    q2::FillDwords(intro.blocks.FrameBuffer, 0x4000, 0);
    q2::SetRampLinear(intro, 12, 6, 24);
  }
};

// The layer is a template argument, so each one gets its own instantiation, and Name() below gives
// it a plain name in the results. The FrameBuffer is not cleared between calls: each draws over
// the last.
template <void (*Layer)(q2::Intro&, int16_t)>
void BM_Layer(benchmark::State& state) {
  auto m = std::make_unique<LayersMachine>();
  // Advances by one per call, so the time is an average over many phases.
  int16_t phase = 0;
  for (auto _ : state) {
    Layer(m->intro, phase++);
    benchmark::DoNotOptimize(m->intro.blocks.FrameBuffer[0]);
  }
}
BENCHMARK(BM_Layer<q2::DrawWarpPlain>)->Name("BM_DrawWarpPlain");
BENCHMARK(BM_Layer<q2::DrawWarpShadedA>)->Name("BM_DrawWarpShadedA");
BENCHMARK(BM_Layer<q2::DrawWarpShadedB>)->Name("BM_DrawWarpShadedB");
BENCHMARK(BM_Layer<q2::DrawPlasma>)->Name("BM_DrawPlasma");

// The ground-plane band at full strength, at varying positions along the path.
void BM_DrawGroundPlane(benchmark::State& state) {
  auto m = std::make_unique<LayersMachine>();
  int16_t s = -3500;
  for (auto _ : state) {
    q2::DrawGroundPlane(m->intro, s);
    // Starting from -3500, s reaches 0 after 500 calls and 32767 after 5181; the cast then wraps
    // the next value to -32762, and the run carries on from there.
    s = static_cast<int16_t>(s + 7);
    benchmark::DoNotOptimize(m->intro.blocks.FrameBuffer[0]);
  }
}
BENCHMARK(BM_DrawGroundPlane);

void BM_DrawGreeting(benchmark::State& state) {
  auto m = std::make_unique<LayersMachine>();
  size_t i = 0;
  for (auto _ : state) {
    // The index wraps at the end of the list, so the figure averages over names.
    q2::DrawTextCentred(m->intro, 80, 40, q2::GreetingNames[i++ % q2::GreetingNames.size()]);
    benchmark::DoNotOptimize(m->intro.blocks.FrameBuffer[0]);
  }
}
BENCHMARK(BM_DrawGreeting);

// The constructor has already built the tables once, so this times rebuilding them in place.
void BM_BuildTables(benchmark::State& state) {
  auto m = std::make_unique<LayersMachine>();
  for (auto _ : state) {
    q2::BuildTables(m->intro);
    benchmark::DoNotOptimize(m->intro.tables.WaveTable[0]);
  }
}
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);

}  // namespace
