// Save states: the size of one (unpacked and packed), the time to save and
// to restore one, and the size of the set a whole show leaves when a state
// is taken every few seconds of machine time. Sizes are counters in bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <vector>

#include "driver/main_loop.h"
#include "driver/save_state.h"
#include "driver/startup.h"
#include "driver/state_set.h"
#include "state/intro.h"

namespace {

struct Machine {
  std::ostringstream out;
  pc::Pc pc{pc::PcConfig{.console = pc::Console(out, false)}};
  q2::Intro intro{pc};
};

// Runs one pass; false once the program has ended.
bool Pass(Machine& m) {
  try {
    q2::RunPass(m.intro);
  } catch (const pc::ProgramExit&) {
    return false;
  }
  m.pc.audio.samples.clear();  // taken away, as a front end would
  return true;
}

// A machine within the second raytraced set, its picture well refined.
Machine& MidShow() {
  static Machine* m = [] {
    auto* machine = new Machine;
    q2::Startup(machine->intro, {});
    Pass(*machine);
    while (machine->intro.loop.SceneClock < 14.5f) Pass(*machine);
    return machine;
  }();
  return *m;
}

q2::StateCompression CompressionOf(const benchmark::State& state) {
  return state.range(0) ? q2::StateCompression::kPacked : q2::StateCompression::kStored;
}

void BM_SaveState(benchmark::State& state) {
  Machine& m = MidShow();
  size_t size = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = q2::SaveState(m.intro, CompressionOf(state));
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetLabel(state.range(0) ? "packed" : "stored");
  state.counters["state_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_SaveState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RestoreState(benchmark::State& state) {
  const std::vector<uint8_t> bytes = q2::SaveState(MidShow().intro, CompressionOf(state));
  auto target = std::make_unique<Machine>();
  for (auto _ : state) {
    const std::string error = q2::RestoreState(bytes, target->intro);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.SetLabel(state.range(0) ? "packed" : "stored");
  state.counters["state_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_RestoreState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole show with a packed state every range(0) seconds of machine
// time, in a set of budget range(1) MiB: its bytes, largest state, count and
// the spacing it ends with (thinned to the budget when over it).
void BM_WholeShowStateSet(benchmark::State& state) {
  const uint64_t every = pc::MachineClock::FromSeconds(static_cast<double>(state.range(0)));
  const size_t budget = static_cast<size_t>(state.range(1)) << 20;
  size_t largest = 0;
  std::unique_ptr<q2::StateSet> set;
  for (auto _ : state) {
    auto m = std::make_unique<Machine>();
    q2::Startup(m->intro, {});
    set = std::make_unique<q2::StateSet>(budget, every);
    largest = 0;
    while (Pass(*m)) {
      if (!set->Due(m->pc.Now())) continue;
      std::vector<uint8_t> bytes = q2::SaveState(m->intro);
      largest = std::max(largest, bytes.size());
      set->Add({m->pc.Now(), m->intro.loop.SceneClock}, std::move(bytes));
    }
  }
  state.counters["set_bytes"] = static_cast<double>(set->Bytes());
  state.counters["largest_bytes"] = static_cast<double>(largest);
  state.counters["states"] = static_cast<double>(set->Count());
  state.counters["spacing_s"] = static_cast<double>(set->Spacing()) / pc::MachineClock::kHz;
}
BENCHMARK(BM_WholeShowStateSet)
    ->Args({2, 64})
    ->Args({5, 64})
    ->Args({1, 32})
    ->Args({2, 32})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
