// The PIT's channel 0 and the machine clock: timer interrupts at their
// moments, the BIOS tick handler, and the sound output rendered between them.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "pc/pc.h"

namespace pc {
namespace {

// With sound set to false the machine is built without the sound chip. Console output goes to the
// caller's stream.
PcConfig Quiet(std::ostringstream& out, bool sound = true) {
  PcConfig config{.console = Console(out, false)};
  config.sound_card = sound;
  return config;
}

void ProgramTimer(Pc& pc, uint16_t divisor) {
  // Mode 0x36 makes channel 0 take its divisor as two bytes, low byte first, so the order of the
  // next two writes matters.
  pc.Out8(Pit::kModePort, 0x36);
  pc.Out8(Pit::kChannel0Port, static_cast<uint8_t>(divisor));
  pc.Out8(Pit::kChannel0Port, static_cast<uint8_t>(divisor >> 8));
}

struct Recorder {
  std::vector<uint64_t> times;
  Pc* pc = nullptr;
  // The context pointer leads back to the recorder, whose pc must be set before the first
  // interrupt. Without the end of interrupt, the next timer request would stay waiting and the
  // list would stop at one entry.
  static void Handler(void* context, CpuFrame&) {
    Recorder& r = *static_cast<Recorder*>(context);
    r.times.push_back(r.pc->clock.SoundTime());
    r.pc->Out8(Pic::kCommandPort, Pic::kEndOfInterrupt);
  }
};

TEST(PitClock, BiosTimerCountsTicksEvery65536ClocksAndSendsEndOfInterrupt) {
  std::ostringstream out;
  Pc pc(Quiet(out));
  pc.clock.AdvanceTo(pc, 10 * 65536);  // the 10th is due at 10 * 65536: not before it
  EXPECT_EQ(pc.bios_tick_count, 9u);
  pc.clock.AdvanceTo(pc, 10 * 65536 + 1);
  EXPECT_EQ(pc.bios_tick_count, 10u);
  // One end of interrupt per tick, and nothing left in service to block the next one.
  EXPECT_EQ(pc.pic.state.eoi_count, 10u);
  EXPECT_EQ(pc.pic.state.in_service, 0);
}

TEST(PitClock, DivisorSetsTheInterruptRateFromTheMomentItIsWritten) {
  struct Case {
    uint16_t divisor;
    uint64_t period;
  };
  // Divisor 0 stands for 65536, one more than the register can hold.
  const Case cases[] = {{1193, 1193}, {0xFFFF, 65535}, {0, 65536}, {2, 2}};
  for (const Case& c : cases) {
    std::ostringstream out;
    Pc pc(Quiet(out));
    Recorder rec;
    rec.pc = &pc;
    pc.SetVector(8, {&Recorder::Handler, &rec});
    // The clock is moved off zero first, so a period counted from the start rather than from the
    // write would show. Divisor 1193 must give 6193, 7386 and 8579.
    pc.clock.AdvanceTo(pc, 5000);
    ProgramTimer(pc, c.divisor);
    // AdvanceTo leaves out events due exactly at its target, hence the extra clock for the third
    // interrupt.
    pc.clock.AdvanceTo(pc, 5000 + 3 * c.period + 1);
    ASSERT_EQ(rec.times.size(), 3u) << c.divisor;
    for (uint64_t k = 0; k < 3; ++k)
      EXPECT_EQ(rec.times[k], 5000 + (k + 1) * c.period) << c.divisor;
    EXPECT_EQ(pc.pit.state.divisor, c.divisor);
  }
}

TEST(PitClock, OneSecondAtDivisor1193GivesAbout1000Interrupts) {
  std::ostringstream out;
  Pc pc(Quiet(out));
  Recorder rec;
  rec.pc = &pc;
  pc.SetVector(8, {&Recorder::Handler, &rec});
  ProgramTimer(pc, 1193);
  pc.clock.AdvanceTo(pc, MachineClock::kHz);
  // The 1000th interrupt is due at clock 1,193,000 and the next at 1,194,193, past the end of the
  // second.
  EXPECT_EQ(rec.times.size(), 1000u);  // 1,193,182 / 1193 = 1000.15
}

TEST(PitClock, InterruptsHeldOffAreServedWhenEnabled) {
  std::ostringstream out;
  Pc pc(Quiet(out));
  Recorder rec;
  rec.pc = &pc;
  pc.SetVector(8, {&Recorder::Handler, &rec});
  pc.DisableInterrupts();
  // Two ticks fall due here, at 65536 and 131072; the one at the target itself is not reached.
  pc.clock.AdvanceTo(pc, 3 * 65536);
  EXPECT_TRUE(rec.times.empty());
  pc.EnableInterrupts();
  EXPECT_EQ(rec.times.size(), 1u);  // one request line: held-off interrupts merge
}

TEST(PitClock, SilenceAt44100HzWithoutTheChip) {
  std::ostringstream out;
  Pc pc(Quiet(out, false));
  pc.clock.AdvanceTo(pc, MachineClock::kHz / 2);
  EXPECT_EQ(pc.audio.rate_hz, 44100u);
  EXPECT_EQ(pc.audio.Frames(), 22050u);
  for (int16_t s : pc.audio.samples) ASSERT_EQ(s, 0);
  pc.clock.AdvanceTo(pc, 3 * MachineClock::kHz);
  EXPECT_EQ(pc.audio.Frames(), 3u * 44100u);
}

TEST(PitClock, ChipOutputFollowsItsRateAcrossAdvances) {
  std::ostringstream out;
  Pc pc(Quiet(out));
  // A tenth of a second is not a whole number of clocks, so the parts differ slightly in length.
  // The total must still be exact, with no frame lost or added at the joins.
  for (int i = 0; i < 10; ++i) pc.clock.AdvanceTo(pc, (i + 1) * MachineClock::kHz / 10);
  EXPECT_EQ(pc.audio.Frames(), 44100u);
  // 20 voices from now on: 30,870 frames a second.
  pc.Out8(0x220 + 0x103, 0x0E);
  pc.Out8(0x220 + 0x105, 0xC0 | 19);
  pc.clock.AdvanceTo(pc, 2 * MachineClock::kHz);
  // Frames rendered before the change keep their count; the new rate applies to the second second
  // alone.
  EXPECT_EQ(pc.audio.Frames(), 44100u + 30870u);
  EXPECT_EQ(pc.audio.rate_hz, 30870u);
}

// A handler that turns a voice on at the interrupt: the sound starts at that frame.
struct VoiceStarter {
  Pc* pc = nullptr;
  static void Handler(void* context, CpuFrame&) {
    Pc& pc = *static_cast<VoiceStarter*>(context)->pc;
    // Voice 0 is selected, its volume is set through register 0x09, and control register 0x00
    // comes last. The loop bit without a stop bit starts the voice, so its first frame is already
    // at full volume.
    pc.Out8(0x322, 0);
    pc.Out8(0x323, 0x09);
    pc.Out16(0x324, 0xFFF0);
    pc.Out8(0x323, 0x00);
    pc.Out8(0x325, gf1::kLoop);
    pc.Out8(Pic::kCommandPort, Pic::kEndOfInterrupt);
  }
};

TEST(PitClock, RegisterWriteInAHandlerTakesEffectFromItsMoment) {
  std::ostringstream out;
  Pc pc(Quiet(out));
  // The chip is set up through its state, without port writes. Pan 0 puts the sound fully on the
  // left, the side checked below.
  pc.gus.state.reset = gf1::kResetRun | gf1::kResetDacEnable;
  pc.gus.state.mix_control = gf1::kMixLineInOff;
  pc.gus.Dram()[0] = 100;
  pc.gus.Dram()[1] = 100;
  pc.gus.state.voices[0].pan = 0;
  VoiceStarter starter{&pc};
  pc.SetVector(8, {&VoiceStarter::Handler, &starter});
  pc.clock.AdvanceTo(pc, 70000);  // the interrupt comes at clock 65,536
  // 65536 * 44100 / 1,193,182 = 2422.2, so frames 0 to 2421 are complete before the interrupt and
  // must be silent.
  const size_t first_sound = 65536ull * 44100 / MachineClock::kHz;  // frame 2422
  ASSERT_GT(pc.audio.Frames(), first_sound);
  for (size_t f = 0; f < pc.audio.Frames(); ++f) {
    if (f < first_sound) {
      ASSERT_EQ(pc.audio.samples[2 * f], 0) << f;
    } else {
      ASSERT_GT(pc.audio.samples[2 * f], 0) << f;
    }
  }
}

}  // namespace
}  // namespace pc
