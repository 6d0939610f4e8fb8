/*
 * Times SetRampLinear called repeatedly with the same arguments on one machine built before the
 * loop.
 */
#include <benchmark/benchmark.h>

#include "display/frame_buffer.h"
#include "state/intro.h"

static void BM_SetRampLinear(benchmark::State& state) {
  pc::Pc machine;
  q2::Intro intro(machine);
  for (auto _ : state) benchmark::DoNotOptimize(q2::SetRampLinear(intro, 12, 6, 24));
}
BENCHMARK(BM_SetRampLinear);
