// The run core's exact seek: back to a moment already passed (a kept state
// and at most its spacing run on), and ahead of what has run (the machine
// fast-forwarding without output), by scene time; the fast-forward's rate
// in seconds of machine time a second, with and without taking states on
// the way.
#include <benchmark/benchmark.h>

#include <memory>

#include "driver/state_set.h"
#include "host/run/run_core.h"

namespace {

std::unique_ptr<host::RunCore> NewCore(bool keep_states) {
  auto core = std::make_unique<host::RunCore>(host::MachineSetup{}, host::RunCore::Console::kKept);
  if (keep_states) core->KeepStates(q2::StateSet::kNativeBudget);
  return core;
}

// A core that has run the whole show once, its states kept, standing at 24.
host::RunCore& Played() {
  static host::RunCore* core = [] {
    host::RunCore* c = NewCore(true).release();
    c->Start({});
    c->Seek(24.0);
    return c;
  }();
  return *core;
}

// Back to scene time range(0) / 10 from 24 (the seek, then back to 24 off
// the clock).
void BM_SeekBack(benchmark::State& state) {
  host::RunCore& core = Played();
  const double t = static_cast<double>(state.range(0)) / 10.0;
  for (auto _ : state) {
    if (!core.Seek(t)) state.SkipWithError("the seek did not arrive");
    state.PauseTiming();
    core.Seek(24.0);
    state.ResumeTiming();
  }
  state.counters["states"] = static_cast<double>(core.States().Count());
  state.counters["set_bytes"] = static_cast<double>(core.States().Bytes());
}
BENCHMARK(BM_SeekBack)
    ->Arg(22)
    ->Arg(62)
    ->Arg(133)
    ->Arg(186)
    ->Arg(230)
    ->Unit(benchmark::kMillisecond);

// From start-up to scene time range(0) / 10; range(1): states taken on the
// way. machine_x: seconds of machine time run per second.
void BM_SeekAhead(benchmark::State& state) {
  const double t = static_cast<double>(state.range(0)) / 10.0;
  double machine_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<host::RunCore> core = NewCore(state.range(1) != 0);
    core->Start({});
    const uint64_t from = core->machine().Now();
    state.ResumeTiming();
    if (!core->Seek(t)) state.SkipWithError("the seek did not arrive");
    machine_seconds += static_cast<double>(core->machine().Now() - from) / pc::MachineClock::kHz;
    state.PauseTiming();
    core.reset();
    state.ResumeTiming();
  }
  state.counters["machine_x"] = benchmark::Counter(machine_seconds, benchmark::Counter::kIsRate);
  state.SetLabel(state.range(1) ? "states kept" : "no states");
}
BENCHMARK(BM_SeekAhead)
    ->Args({10, 0})
    ->Args({62, 0})
    ->Args({133, 0})
    ->Args({240, 0})
    ->Args({240, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
