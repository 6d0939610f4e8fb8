// Machine time: what one charge costs the host, and the figures of each
// processor model in each object set at full brightness (median frame
// period and rays per frame, as counters; machine time, not host time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "driver/main_loop.h"
#include "driver/startup.h"
#include "host/run/song_seek.h"
#include "pc/pc.h"
#include "state/intro.h"

namespace {

// The hot path: an addition and a compare, the catch-up at each event.
void BM_CpuCharge(benchmark::State& state) {
  pc::Pc machine;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) machine.cpu.Charge(50);
    benchmark::DoNotOptimize(machine.cpu.Cycles());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_CpuCharge);

constexpr double kSetRanges[][2] = {{1.5, 3.5}, {13.0, 15.0}, {21.5, 24.5}};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_MachineTimeFigures(benchmark::State& state) {
  const pc::CpuModel& cpu = pc::CpuModels()[static_cast<size_t>(state.range(0))];
  const double* range = kSetRanges[state.range(1)];
  std::vector<double> periods, rays;
  for (auto _ : state) {
    std::ostringstream out;
    pc::PcConfig config{.console = pc::Console(out, false)};
    config.cpu = &cpu;
    pc::Pc machine(config);
    q2::Intro intro(machine);
    q2::Startup(intro, {});
    host::SeekToRow(intro, range[0]);
    uint64_t last = machine.Now();
    for (int pass = 0; intro.music.MusicTickCount / 384.0 < range[1]; ++pass) {
      q2::RunPass(intro);
      if (pass >= 2) {
        periods.push_back(double(machine.Now() - last) * 1000.0 / pc::MachineClock::kHz);
        rays.push_back(intro.raytrace.RaysTraced);
      }
      last = machine.Now();
    }
  }
  state.SetLabel(std::string(cpu.name));
  state.counters["period_ms"] = Median(periods);
  state.counters["rays"] = Median(rays);
  state.counters["passes"] = static_cast<double>(periods.size());
}
BENCHMARK(BM_MachineTimeFigures)
    ->ArgNames({"cpu", "set"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
