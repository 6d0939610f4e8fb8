// The processor's time: charged cycles move the machine clock, timer
// interrupts come between charges at the first charge that reaches their
// moment, the display refreshes on its own exact clock, the host's alarm
// and the wait for the retrace.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "pc/pc.h"
#include "pc/refresh_clock.h"

namespace pc {
namespace {

PcConfig Quiet(std::ostringstream& out) {
  PcConfig config{.console = Console(out, false)};
  config.sound_card = false;
  return config;
}

// A timer handler that notes the processor's time and the clock's sound time
// of every interrupt.
struct Ticks {
  Pc* pc = nullptr;
  std::vector<uint64_t> cpu_times, sound_times;
  static void Handler(void* context, CpuFrame&) {
    Ticks& t = *static_cast<Ticks*>(context);
    t.cpu_times.push_back(t.pc->Now());
    t.sound_times.push_back(t.pc->clock.SoundTime());
    t.pc->Out8(Pic::kCommandPort, Pic::kEndOfInterrupt);
  }
};

void ProgramTimer(Pc& pc, uint16_t divisor) {
  pc.Out8(Pit::kModePort, 0x36);
  pc.Out8(Pit::kChannel0Port, static_cast<uint8_t>(divisor));
  pc.Out8(Pit::kChannel0Port, static_cast<uint8_t>(divisor >> 8));
}

TEST(CpuTime, CyclesAndClocksConvertExactlyAtEveryModelsRate) {
  for (const CpuModel& model : CpuModels()) {
    Cpu cpu;
    cpu.SetModel(model);
    for (const uint64_t t : {uint64_t{0}, uint64_t{1}, uint64_t{1193}, uint64_t{1193182},
                             uint64_t{1193182} * 3600 + 7}) {
      const uint64_t cycles = cpu.CyclesAt(t);
      EXPECT_EQ(cpu.ClocksAt(cycles), t) << model.name << " at " << t;
      if (cycles > 0) {
        EXPECT_LT(cpu.ClocksAt(cycles - 1), t) << model.name << " at " << t;
      }
    }
    // One second of cycles is one second of machine time.
    EXPECT_EQ(cpu.ClocksAt(model.clock_hz), Cpu::kClockHz) << model.name;
  }
}

// The interrupt due at PIT moment P arrives with the first charge that ends
// at or after P; its sound time is P itself.
TEST(CpuTime, InterruptsArriveBetweenChargesAtTheFirstChargeReachingTheirMoment) {
  std::ostringstream out;
  Pc pc(Quiet(out));
  Ticks ticks{&pc};
  pc.SetVector(8, {&Ticks::Handler, &ticks});
  ProgramTimer(pc, 1193);  // at time 0: interrupts at 1193, 2386, ...
  const uint64_t period_cycles = pc.cpu.CyclesAt(1193);
  pc.cpu.Charge(period_cycles - 1);
  EXPECT_TRUE(ticks.sound_times.empty());
  pc.cpu.Charge(1);
  ASSERT_EQ(ticks.sound_times.size(), 1u);
  EXPECT_EQ(ticks.sound_times[0], 1193u);
  EXPECT_EQ(ticks.cpu_times[0], 1193u);
  // A long charge brings every interrupt it spans, each at its own moment.
  pc.cpu.Charge(pc.cpu.CyclesAt(5 * 1193) - pc.cpu.Cycles() + 10);
  ASSERT_EQ(ticks.sound_times.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ticks.sound_times[i], 1193 * (i + 1)) << i;
  EXPECT_EQ(ticks.cpu_times[4], pc.Now());
}

TEST(CpuTime, InterruptsHeldOffWaitForInterruptsToBeEnabled) {
  std::ostringstream out;
  Pc pc(Quiet(out));
  Ticks ticks{&pc};
  pc.SetVector(8, {&Ticks::Handler, &ticks});
  ProgramTimer(pc, 1193);
  pc.DisableInterrupts();
  pc.cpu.Charge(pc.cpu.CyclesAt(1500));
  EXPECT_TRUE(ticks.sound_times.empty());
  pc.EnableInterrupts();
  ASSERT_EQ(ticks.sound_times.size(), 1u);
  EXPECT_EQ(ticks.sound_times[0], 1193u);  // its moment; served now
}

// Reprogramming the timer moves the next interrupt at once, also an earlier
// one than the processor expected.
TEST(CpuTime, ReprogrammedTimerIsSeenByTheNextCharge) {
  std::ostringstream out;
  Pc pc(Quiet(out));
  Ticks ticks{&pc};
  pc.SetVector(8, {&Ticks::Handler, &ticks});
  pc.cpu.Charge(1);  // the BIOS rate: the next interrupt 65,536 clocks away
  ProgramTimer(pc, 100);
  pc.cpu.Charge(pc.cpu.CyclesAt(101) - pc.cpu.Cycles());
  ASSERT_EQ(ticks.sound_times.size(), 1u);
  EXPECT_EQ(ticks.sound_times[0], 100u);
}

TEST(CpuTime, RefreshesFollowTheDotClockWithoutDrift) {
  EXPECT_EQ(RefreshClock::At(0), 0u);
  EXPECT_EQ(RefreshClock::At(1), 17024u);  // 1,193,182 x 359,200 / 25,175,000 = 17,024.5...
  // After an hour of refreshes, still exactly k x 359,200 dots of 25.175 MHz.
  const uint64_t k = 3600 * 70;
  EXPECT_EQ(RefreshClock::At(k), k * 1193182 * 359200 / 25175000);  // fits 64 bits for an hour
  for (const uint64_t t : {uint64_t{0}, uint64_t{1}, uint64_t{17024}, uint64_t{17025},
                           uint64_t{1193182}, RefreshClock::At(k) - 1, RefreshClock::At(k)}) {
    const uint64_t shown = RefreshClock::ShownAt(t);
    EXPECT_LE(RefreshClock::At(shown), t) << t;
    EXPECT_GT(RefreshClock::At(shown + 1), t) << t;
    const uint64_t next = RefreshClock::FirstAtOrAfter(t);
    EXPECT_GE(RefreshClock::At(next), t) << t;
    if (next > 0) {
      EXPECT_LT(RefreshClock::At(next - 1), t) << t;
    }
  }
}

// The host sees every refresh at its moment, and its alarm at the time it
// asked for, with the sound rendered up to that moment.
TEST(CpuTime, RefreshAndAlarmHooksRunAtTheirMoments) {
  std::ostringstream out;
  Pc pc(Quiet(out));
  std::vector<std::pair<uint64_t, uint64_t>> refreshes;  // index, time
  pc.hooks.refresh = [&](const Pc& p, uint64_t index, uint64_t time) {
    refreshes.push_back({index, time});
    EXPECT_EQ(p.clock.NextRefresh(), index + 1);
  };
  uint64_t alarm_at = 0;
  size_t frames_at_alarm = 0;
  pc.hooks.alarm = [&](Pc& p) {
    alarm_at = p.clock.SoundTime();
    frames_at_alarm = p.audio.Frames();
  };
  pc.clock.SetAlarm(pc, 40000);
  pc.cpu.Charge(pc.cpu.CyclesAt(3 * 17025));
  ASSERT_EQ(refreshes.size(), 4u);
  for (uint64_t k = 0; k < 4; ++k) {
    EXPECT_EQ(refreshes[k].first, k);
    EXPECT_EQ(refreshes[k].second, RefreshClock::At(k));
  }
  EXPECT_EQ(alarm_at, 40000u);
  EXPECT_EQ(frames_at_alarm, 40000u * 44100 / MachineClock::kHz);  // silence up to the alarm
}

TEST(CpuTime, WaitForRetraceEndsThePassAtTheNextRefresh) {
  std::ostringstream out;
  PcConfig config = Quiet(out);
  config.wait_for_retrace = true;
  Pc pc(config);
  pc.cpu.Charge(pc.cpu.CyclesAt(RefreshClock::At(3) + 5));
  pc.EndOfFrame();
  EXPECT_EQ(pc.Now(), RefreshClock::At(4));
  pc.EndOfFrame();  // already at a refresh: the next one
  EXPECT_EQ(pc.Now(), RefreshClock::At(5));
  Pc free_running(Quiet(out));
  free_running.cpu.Charge(1000);
  const uint64_t before = free_running.Now();
  free_running.EndOfFrame();
  EXPECT_EQ(free_running.Now(), before);
}

// Timer interrupts that fall inside the wait run at their own moments, their
// handlers' work absorbed by the idle time: the pass ends at the refresh,
// late only by a handler still running there.
TEST(CpuTime, WaitForRetraceAbsorbsTheHandlersOfInterruptsInsideIt) {
  struct BusyTicks {
    Ticks ticks;
    uint64_t work_cycles = 0;
    static void Handler(void* context, CpuFrame& frame) {
      BusyTicks& b = *static_cast<BusyTicks*>(context);
      Ticks::Handler(&b.ticks, frame);
      b.ticks.pc->cpu.Charge(b.work_cycles);
    }
  };
  std::ostringstream out;
  PcConfig config = Quiet(out);
  config.wait_for_retrace = true;
  Pc pc(config);
  BusyTicks busy{{&pc}};
  const uint64_t work_cycles = pc.cpu.CyclesAt(60);  // about 50 us of port accesses
  pc.SetVector(8, {&BusyTicks::Handler, &busy});
  const uint64_t handler_clocks = pc.cpu.ClocksAt(work_cycles) + 1;
  const struct {
    uint64_t programmed;  // machine time the timer starts counting
    uint16_t divisor;
    uint64_t start;  // machine time the pass's work ends
    bool late;       // an interrupt's handler runs at the refresh
  } cases[] = {
      {RefreshClock::At(3), 1193, RefreshClock::At(3) + 5, false},  // about 16 inside the wait
      {RefreshClock::At(6) - 1213, 1193, RefreshClock::At(6) - 1100, true},  // one at 20 before
      {RefreshClock::At(9) + 100, 250, RefreshClock::At(9) + 150, false},    // more than sixty
      {RefreshClock::At(12), 65535, RefreshClock::At(12) + 100, false},      // none
  };
  for (const auto& c : cases) {
    pc.cpu.Charge(pc.cpu.CyclesAt(c.programmed) - pc.cpu.Cycles());
    ProgramTimer(pc, c.divisor);
    pc.cpu.Charge(pc.cpu.CyclesAt(c.start) - pc.cpu.Cycles());
    const size_t before = busy.ticks.sound_times.size();
    const uint64_t refresh = RefreshClock::At(RefreshClock::ShownAt(pc.Now()) + 1);
    busy.work_cycles = work_cycles;  // the work of the handlers inside the wait
    pc.EndOfFrame();
    busy.work_cycles = 0;
    EXPECT_GE(pc.Now(), refresh) << "case from " << c.start;
    EXPECT_LE(pc.Now(), refresh + handler_clocks) << "case from " << c.start;
    EXPECT_EQ(pc.Now() > refresh, c.late) << "case from " << c.start;
    for (size_t i = before; i < busy.ticks.sound_times.size(); ++i) {
      EXPECT_EQ(busy.ticks.cpu_times[i], busy.ticks.sound_times[i])
          << "case from " << c.start << ", interrupt " << i - before;
    }
  }
}

TEST(CpuTime, EveryModelIsFoundByItsNameAndTheDefaultComesFirst) {
  EXPECT_EQ(&CpuModels().front(), &DefaultCpuModel());
  for (const CpuModel& model : CpuModels()) {
    EXPECT_EQ(FindCpuModel(model.name), &model);
    EXPECT_GT(model.clock_hz, Cpu::kClockHz);
    EXPECT_FALSE(model.source.empty());
  }
  EXPECT_EQ(FindCpuModel("8086"), nullptr);
}

}  // namespace
}  // namespace pc
