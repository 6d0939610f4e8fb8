// The sound card driver: probe and detection, reset, sample memory upload,
// ramps, voice operations and their interrupt-flag rules.
#include "music/gus_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "music/music.h"
#include "port_log.h"
#include "state/intro.h"
#include "support/test_machine.h"

namespace q2 {
namespace {

using testing::PortLog;
using testing::TestMachine;

// Records which candidate base is touched first, in order; answers nothing.
struct ProbeSpy : pc::PortDevice {
  // Consecutive writes to the same base are stored once, so the list shows the order of the search
  // and not the number of accesses.
  std::vector<uint16_t> bases;
  uint8_t Read(uint16_t) override { return 0xFF; }
  void Write(uint16_t port, uint8_t) override {
    // The claimed port is the register select at base + 0x103, which a probe has to write before
    // it can reach any card register.
    const uint16_t base = static_cast<uint16_t>(port - 0x103);
    if (bases.empty() || bases.back() != base) bases.push_back(base);
  }
};

// The spy takes over one port per candidate and reads as 0xFF, so no probe finds its test byte and
// the search runs through all seven bases.
TEST(GusDetect, ProbesCandidatesUpwardAndStaysAt0x200WhenNoneAnswers) {
  TestMachine t(/*sound_card=*/false);
  ProbeSpy spy;
  for (uint16_t b = 0x210; b <= 0x270; b += 0x10) t.machine.bus.Claim(b + 0x103, 1, &spy);
  DetectCard(t.intro);
  const std::vector<uint16_t> expected = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270};
  EXPECT_EQ(spy.bases, expected);
  EXPECT_EQ(t.intro.music.GusBasePort, 0x200);
  // After a failed search the ports are still the bare offsets 0x102 and 0x107, not 0x302 and
  // 0x307: only the base reads 0x200.
  EXPECT_EQ(t.intro.music.VoiceSelectPort, 0x102);
  EXPECT_EQ(t.intro.music.DramDataPort, 0x107);
}

// Where two cards are present the lower base wins, whichever of them is the configured one. A card
// at 0x280 lies past the last candidate, 0x270, and so counts as not found.
TEST(GusDetect, FirstAnsweringCandidateWins) {
  struct Case {
    uint16_t card;
    int extra;  // another chip's base, or -1
    uint16_t found;
  };
  const Case cases[] = {{0x220, -1, 0x220},    {0x260, -1, 0x260},    {0x270, -1, 0x270},
                        {0x220, 0x210, 0x210}, {0x250, 0x230, 0x230}, {0x280, -1, 0x200}};
  for (const Case& c : cases) {
    std::ostringstream out;
    pc::PcConfig config = testing::CapturingConfig(out);
    config.sound_base = c.card;
    pc::Pc machine(config);
    Intro intro(machine);
    pc::Gus other;
    if (c.extra >= 0) other.Attach(machine.bus, static_cast<uint16_t>(c.extra));
    DetectCard(intro);
    EXPECT_EQ(intro.music.GusBasePort, c.found) << std::hex << c.card;
    // The ports are derived from the base only when a card was found, so the not-found case has no
    // such sums to check.
    if (c.found != 0x200) {
      EXPECT_EQ(intro.music.VoiceSelectPort, c.found + 0x102);
      EXPECT_EQ(intro.music.RegisterSelectPort, c.found + 0x103);
      EXPECT_EQ(intro.music.DataLowPort, c.found + 0x104);
      EXPECT_EQ(intro.music.DataHighPort, c.found + 0x105);
      EXPECT_EQ(intro.music.DramDataPort, c.found + 0x107);
    }
  }
}

// The machine has a card at 0x220 that would answer, yet the empty log shows that a base other
// than the initial 0x200 is taken as given. The ports are then plain sums, such as 0x240 + 0x102 =
// 0x342.
TEST(GusDetect, PresetBaseSkipsTheSearchAndOnlyDerivesPorts) {
  TestMachine t;
  PortLog log(t.machine);
  t.intro.music.GusBasePort = 0x240;
  DetectCard(t.intro);
  EXPECT_TRUE(log.log.empty());
  EXPECT_EQ(t.intro.music.GusBasePort, 0x240);
  EXPECT_EQ(t.intro.music.VoiceSelectPort, 0x342);
  EXPECT_EQ(t.intro.music.DramDataPort, 0x347);
}

// The pairs are register and value. Register 0x4C goes to 0 and then 1 to hold and release the
// reset; 0x43 and 0x44 set the low and high part of the memory address. Address 0 is set first for
// the 0xAA, then 0x100 for the 0x55, then 0 again for reading back.
TEST(GusDetect, ProbeSequenceHoldsResetThenWritesAndReadsBack) {
  TestMachine t;
  PortLog log(t.machine);
  EXPECT_TRUE(ProbePort(t.intro, 0x220));
  EXPECT_EQ(t.intro.music.GusBasePort, 0x200);  // restored
  const std::vector<std::pair<uint8_t, uint16_t>> expected = {
      {0x4C, 0}, {0x4C, 1}, {0x43, 0}, {0x44, 0}, {0x43, 0x100}, {0x44, 0}, {0x43, 0}, {0x44, 0}};
  EXPECT_EQ(log.Sequence(), expected);
  int delay_reads = 0;
  // 0x320 is base + 0x100. These reads only pass time, so their number fixes how long the probe
  // waits.
  for (const auto& e : log.log) delay_reads += !e.access.write && e.access.port == 0x320;
  EXPECT_EQ(delay_reads, 14);
  EXPECT_EQ(t.machine.gus.Dram()[0], 0xAA);
  EXPECT_EQ(t.machine.gus.Dram()[0x100], 0x55);
}

TEST(GusReset, LeavesFourteenStoppedVoicesAndLineOutOn) {
  TestMachine t;
  DetectCard(t.intro);
  // Sets every voice running and loud beforehand, so the stopped, silent state checked below can
  // only come from ResetCard.
  for (auto& v : t.machine.gus.state.voices) v.control = 0, v.volume = 0xFFF0;
  PortLog log(t.machine);
  ResetCard(t.intro);
  const pc::Gus::State& s = t.machine.gus.state;
  EXPECT_EQ(t.machine.gus.ActiveVoices(), 14);
  // The chip shares 617,400 voice updates a second among its active voices: 617,400 / 14 = 44,100.
  EXPECT_EQ(t.machine.gus.OutputRateHz(), 44100u);
  EXPECT_EQ(s.reset, 7);
  EXPECT_EQ(s.mix_control, 9);
  for (int v = 0; v < 14; ++v) {
    EXPECT_EQ(s.voices[v].control & 3, 3) << v;
    EXPECT_EQ(s.voices[v].volume, 0) << v;
  }
  std::vector<std::pair<uint16_t, uint16_t>> latch_writes;
  for (const auto& e : log.log) {
    const uint16_t off = static_cast<uint16_t>(e.access.port - 0x220);
    // Keeps only writes to the ports at base + 0x00, 0x0B and 0x0F. Their order is compared as
    // well as their values, and the last one, 9, is the mix control value checked above.
    if (e.access.write && (off == 0x00 || off == 0x0B || off == 0x0F))
      latch_writes.emplace_back(off, e.access.value);
  }
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {0x0F, 5}, {0x00, 0x0B}, {0x0B, 0}, {0x0F, 0}, {0x00, 9}};
  EXPECT_EQ(latch_writes, expected);
  // The card is held in reset with 0, released with 1 and switched to full operation with 7. The
  // count is asserted first because the elements are indexed afterwards.
  const auto resets = log.WritesOf(0x4C);
  ASSERT_EQ(resets.size(), 3u);
  EXPECT_EQ(resets[0].value, 0);
  EXPECT_EQ(resets[1].value, 1);
  EXPECT_EQ(resets[2].value, 7);
}

TEST(GusUpload, CarriesIntoTheHighAddressByteAtA64KiBBoundary) {
  TestMachine t;
  DetectCard(t.intro);
  std::vector<uint8_t> source(32);
  for (int i = 0; i < 32; ++i) source[i] = static_cast<uint8_t>(0x80 + i * 3);
  PortLog log(t.machine);
  // 0x1FFF0 leaves 16 bytes before 0x20000, so the 32 bytes fall half on each side of the
  // boundary. The final 0x80 flips the top bit of every byte, turning 0x80 + 3i into 3i.
  UploadBlock(t.intro, source.data(), 0x1FFF0, 32, 0x80);
  const auto highs = log.WritesOf(0x44);
  ASSERT_EQ(highs.size(), 2u);
  EXPECT_EQ(highs[0].value, 1);
  EXPECT_EQ(highs[0].index, log.Writes().front().index);  // first of all
  EXPECT_EQ(highs[1].value, 2);
  // The second high byte comes after the low word 0 and before the 17th data byte.
  size_t data_bytes_before = 0;
  // Port 0x327 is the memory data port, base + 0x107. Counting its writes up to the second high
  // byte proves that the carry happens exactly between bytes 16 and 17.
  for (size_t i = 0; i < highs[1].index; ++i) {
    data_bytes_before += log.log[i].access.write && log.log[i].access.port == 0x327;
  }
  EXPECT_EQ(data_bytes_before, 16u);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(t.machine.gus.Dram()[0x1FFF0 + i], static_cast<uint8_t>(i * 3)) << i;
  // One low-address write before every byte.
  EXPECT_EQ(log.WritesOf(0x43).size(), 32u);
}

// The 8-bit volumes are the high byte of the 16-bit voice volume, so 0x4E becomes 0x4E00. The card
// wants the lower limit in ramp_start and the higher in ramp_end whichever way the ramp runs; bit
// 0x40 of the control alone carries the direction.
TEST(GusRamp, RampVolumeProgramsDirectionAndLimits) {
  struct Case {
    uint8_t from, to;
    uint16_t volume;
    uint8_t start, end, control;
  };
  const Case cases[] = {
      {0x4E, 0xFE, 0x4E00, 0x4E, 0xFE, 0x00},  // upward
      {0xFE, 0x4E, 0xFE00, 0x4E, 0xFE, 0x40},  // downward
      {0x80, 0x80, 0x8000, 0x80, 0x80, 0x40},  // equal: downward, equal limits
      {0x10, 0x90, 0x1000, 0x10, 0x90, 0x00},  // values above 0x7F compare as 0..255
      {0xEE, 0x40, 0xEE00, 0x40, 0xEE, 0x40},  // a note cut's fade
  };
  for (const Case& c : cases) {
    TestMachine t;
    DetectCard(t.intro);
    ResetCard(t.intro);
    RampVolume(t.intro, 3, c.from, c.to, 63);
    const pc::gf1::VoiceState& v = t.machine.gus.state.voices[3];
    EXPECT_EQ(v.volume, c.volume) << int{c.from} << "->" << int{c.to};
    EXPECT_EQ(v.ramp_start, c.start);
    EXPECT_EQ(v.ramp_end, c.end);
    EXPECT_EQ(v.ramp_control, c.control);
    EXPECT_EQ(v.ramp_rate, 63);
  }
}

// A finished ramp is replaced by the channel's exact Level, while one still running is left alone,
// since a volume write would cut it short. Voices 0 and 3 have had no ramp and get no write
// either. The second call must write nothing, which shows that a settled voice is not picked up
// again.
TEST(GusRamp, SettleVolumesRewritesEachFinishedRampOnce) {
  TestMachine t;
  DetectCard(t.intro);
  ResetCard(t.intro);
  t.intro.music.ChannelCount = 4;
  t.intro.music.Channels[1].Level = 0xEE00;
  t.intro.music.Channels[2].Level = 0xD000;
  RampVolume(t.intro, 1, 0x4E, 0xEE, 63);  // finishes in about 30 frames
  RampVolume(t.intro, 2, 0x4E, 0xD0, 1);   // still running after 100 frames
  std::vector<int16_t> out;
  // Rendering is what advances the ramps, so without it neither voice would have finished.
  t.machine.gus.Render(100, out);
  PortLog log(t.machine);
  SettleVolumes(t.intro);
  auto volumes = log.WritesOf(0x09);
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_EQ(volumes[0].voice, 1);
  EXPECT_EQ(volumes[0].value, 0xEE00);
  EXPECT_EQ(t.machine.gus.state.voices[1].ramp_control & 3, 3);
  log.Clear();
  SettleVolumes(t.intro);
  EXPECT_TRUE(log.WritesOf(0x09).empty());
}

TEST(GusVoice, StopVoiceClearsTheInterruptEnableAndStops) {
  TestMachine t;
  DetectCard(t.intro);
  ResetCard(t.intro);
  t.machine.gus.state.voices[5].control = 0x28;  // looping, wavetable interrupt enabled, running
  t.machine.gus.state.voices[5].volume = 0xF000;
  StopVoice(t.intro, 5);
  // 0x28 is 0x20 (interrupt enable) plus 0x08 (loop). The loop bit survives, the enable is cleared
  // and both stop bits are set: 0x08 + 0x03 = 0x0B.
  EXPECT_EQ(t.machine.gus.state.voices[5].control, 0x0B);
  EXPECT_EQ(t.machine.gus.state.voices[5].volume, 0);
  EXPECT_EQ(t.machine.gus.state.voices[5].ramp_control & 3, 3);
}

// The ramp and the voice are stopped and the volume is zeroed before any address changes, and the
// control write that starts the voice comes last, so it does not run on half-written addresses.
// Addresses are split at bit 7: 0x12345 gives 0x246 for the high register and 0x45 << 9 = 0x8A00
// for the low one. The 9 passed in goes out as 8, without its stop bit.
TEST(GusVoice, StartVoiceWritesItsSequenceAndRunsFromTheCurrentAddress) {
  TestMachine t;
  DetectCard(t.intro);
  ResetCard(t.intro);
  PortLog log(t.machine);
  StartVoice(t.intro, 2, 9, 0x12345, 0x12300, 0x12400, 194, 0xE000);
  const std::vector<std::pair<uint8_t, uint16_t>> expected = {{0x0D, 2},
                                                              {0x09, 0},
                                                              {0x00, 2},
                                                              {0x09, 0xE000},
                                                              {0x01, 194},
                                                              {0x0A, 0x12345 >> 7},
                                                              {0x0B, (0x12345 & 0x7F) << 9},
                                                              {0x02, 0x12300 >> 7},
                                                              {0x03, 0},
                                                              {0x04, 0x12400 >> 7},
                                                              {0x05, 0},
                                                              {0x00, 8}};
  EXPECT_EQ(log.Sequence(), expected);
  for (const auto& w : log.Writes()) EXPECT_EQ(w.voice, 2);
  EXPECT_EQ(t.machine.gus.state.voices[2].control & 3, 0);
}

// The operations marked true turn interrupts off for their port accesses and on afterwards, even
// if the caller had them off, so a caller that needs them off must disable them again. Those
// marked false leave the flag as they found it, and interrupts may arrive between their accesses.
TEST(GusVoice, SharedVoiceOperationsRunWithInterruptsOffAndEnableThemAfter) {
  struct Case {
    std::string name;
    std::function<void(Intro&)> op;
    bool touches_flag;
  };
  const Case cases[] = {
      {"SetVoiceFrequency", [](Intro& i) { SetVoiceFrequency(i, 1, 194); }, true},
      {"SetVoiceControl", [](Intro& i) { SetVoiceControl(i, 1, 0); }, true},
      {"SetVoicePan", [](Intro& i) { SetVoicePan(i, 1, 3); }, true},
      {"SetVoiceVolume", [](Intro& i) { SetVoiceVolume(i, 1, 0); }, true},
      {"StopVoice", [](Intro& i) { StopVoice(i, 1); }, true},
      {"SetVoiceRange", [](Intro& i) { SetVoiceRange(i, 1, 2, 0, 0, 1); }, true},
      {"StartVoice", [](Intro& i) { StartVoice(i, 1, 0, 0, 0, 9, 194, 0); }, true},
      {"SetVoicePosition", [](Intro& i) { SetVoicePosition(i, 1, 0); }, true},
      {"RampVolume", [](Intro& i) { RampVolume(i, 1, 0x4E, 0xFE, 63); }, false},
      {"SettleVolumes", [](Intro& i) { SettleVolumes(i); }, false},
      {"PokeDram", [](Intro& i) { PokeDram(i, 5, 1); }, false},
  };
  for (const Case& c : cases) {
    for (bool enabled_before : {true, false}) {
      TestMachine t;
      DetectCard(t.intro);
      // Gives SettleVolumes channels to walk.
      t.intro.music.ChannelCount = 4;
      if (!enabled_before) t.machine.DisableInterrupts();
      PortLog log(t.machine);
      c.op(t.intro);
      // An empty log would let the loop below pass without checking anything.
      ASSERT_FALSE(log.log.empty()) << c.name;
      for (const auto& e : log.log) {
        EXPECT_EQ(e.interrupts_enabled, c.touches_flag ? false : enabled_before) << c.name;
      }
      EXPECT_EQ(t.machine.InterruptsEnabled(), c.touches_flag ? true : enabled_before) << c.name;
    }
  }
}

// Without a card the driver still completes each operation instead of waiting for an answer, and a
// memory read returns the 0xFF of an unclaimed port.
TEST(GusVoice, OperationsWithoutACardGoToTheInitialPorts) {
  TestMachine t(/*sound_card=*/false);
  DetectCard(t.intro);
  ResetCard(t.intro);
  StartVoice(t.intro, 0, 0, 0, 0, 9, 194, 0);
  EXPECT_EQ(t.intro.music.GusBasePort, 0x200);
  EXPECT_EQ(PeekDram(t.intro, 0), 0xFF);  // nothing answers
}

}  // namespace
}  // namespace q2
