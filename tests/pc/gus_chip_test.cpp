// The GF1-style chip: sample memory, voice addressing and playback, volume
// law and ramps, pan and mixing.
#include <gtest/gtest.h>

#include <cmath>

#include "pc/gus.h"
#include "pc/gus_test_chip.h"
#include "pc/pc.h"

namespace pc {
namespace {

using gf1::Reg;
using testing::ChipOnBus;

// Exponent 15 with mantissa 255 gives (256 + 255) * 32768 / 2^24 = 0.998, just short of unity
// gain.
constexpr uint16_t kFullVolume = 0xFFF0;

// The rule: (256 + mantissa) * 2^exponent / 2^24, mantissa bits 11..4, exponent bits 15..12.
double Amplitude(uint16_t volume) {
  // The added 256 keeps the curve continuous where the exponent steps: 0x0FF0 gives 511 / 2^24 and
  // 0x1000 gives 512 / 2^24. Bits 3..0 have no effect.
  return (256.0 + ((volume >> 4) & 0xFF)) * std::ldexp(1.0, volume >> 12) / 16777216.0;
}

TEST(GusMemory, ProbePatternReadsBackAtAddressZero) {
  ChipOnBus chip;
  chip.Poke(0, 0xAA);
  // Both bytes are written before either is read, so a memory that folded 0x100 onto 0 would show
  // 0x55 at address 0.
  chip.Poke(0x100, 0x55);
  EXPECT_EQ(chip.Peek(0), 0xAA);
  EXPECT_EQ(chip.Peek(0x100), 0x55);
}

TEST(GusMemory, AddressRegistersReachOneMebibyteAndWrapAbove) {
  ChipOnBus chip;
  chip.Poke(0xFFFFF, 0x12);
  chip.Poke(0x1FFF0, 0x34);
  EXPECT_EQ(chip.Peek(0xFFFFF), 0x12);
  EXPECT_EQ(chip.Peek(0x1FFF0), 0x34);
  chip.Poke(0x100003, 0x77);  // bit 20 does not reach the memory
  EXPECT_EQ(chip.Peek(3), 0x77);
  // Looks at the memory without the address registers, so the wrapped write is known to have
  // landed in byte 3 itself.
  EXPECT_EQ(chip.gus.Dram()[3], 0x77);
}

TEST(GusMemory, NothingAnswersOnOtherBases) {
  ChipOnBus chip;
  // The chip sits at 0x220. These are the data ports it would have at the neighbouring bases, and
  // unclaimed ports read 0xFF.
  EXPECT_EQ(chip.bus.In8(0x210 + 0x107), 0xFF);
  EXPECT_EQ(chip.bus.In8(0x230 + 0x105), 0xFF);
}

TEST(GusVoices, ActiveVoiceRegisterSetsTheOutputRate) {
  struct Case {
    uint8_t reg;
    int voices;
    uint32_t rate;
  };
  // The low five bits plus one are the voice count, with a floor of 14: 0xC0 asks for 1 and gets
  // 14, 0xD3 gives 19 + 1 = 20. The rate is 44100 * 14 / voices rounded down, so 32 voices give
  // 19293.75 -> 19293.
  const Case cases[] = {{0xCD, 14, 44100}, {0xC0, 14, 44100}, {0xC5, 14, 44100},
                        {0xCE, 15, 41160}, {0xD3, 20, 30870}, {0xDF, 32, 19293}};
  for (const Case& c : cases) {
    ChipOnBus chip;
    chip.SetReg8(0, Reg::ActiveVoices, c.reg);
    EXPECT_EQ(chip.gus.ActiveVoices(), c.voices) << std::hex << int{c.reg};
    EXPECT_EQ(chip.gus.OutputRateHz(), c.rate) << std::hex << int{c.reg};
    // The register reads back the count in force, not the byte written: after 0xC0 the low bits
    // read 13.
    EXPECT_EQ(chip.GetReg8(0, Reg::ActiveVoices) & 0x1F, c.voices - 1);
  }
}

TEST(GusVoices, AddressPairsHoldTwentyIntegerBits) {
  ChipOnBus chip;
  const uint32_t addresses[] = {0, 1, 0x7F, 0x80, 0x12345, 0xFFFFF};
  // 0x7F and 0x80 lie on either side of the split between the low and high registers. The end
  // address is XORed with 0x5555 so that a mix-up of the start and end pairs shows.
  for (uint32_t a : addresses) {
    chip.SetAddress(3, Reg::StartHigh, a);
    chip.SetAddress(3, Reg::EndHigh, a ^ 0x5555);
    EXPECT_EQ(chip.GetPosition512(3, Reg::StartHigh), a << 9) << a;
    EXPECT_EQ(chip.GetPosition512(3, Reg::EndHigh), (a ^ 0x5555) << 9) << a;
  }
}

TEST(GusVoices, FrequencyAdvancesTheAddressByFcOver1024PerFrame) {
  struct Case {
    uint16_t fc;
    uint32_t frames;
    uint32_t samples_moved_x512;
  };
  // A step is fc / 2 in units of 1/512 sample, so fc 3 moves 1.5 units per frame. Dropping the
  // half on each frame would give 1024 units after 1024 frames instead of 3 * 512 = 1536.
  const Case cases[] = {
      {1024, 10, 10 * 512}, {194, 1024, 194 * 512}, {2048, 7, 14 * 512}, {3, 1024, 3 * 512}};
  for (const Case& c : cases) {
    ChipOnBus chip;
    chip.Play(0, 1000, 1000, 0xF0000, 0, c.fc, 0, 7);
    chip.Render(c.frames);
    EXPECT_EQ(chip.GetPosition512(0, Reg::CurrentHigh), (1000u << 9) + c.samples_moved_x512)
        << c.fc;
  }
}

TEST(GusVoices, Fc194PlaysCAtAbout8363Hz) {
  // One second of output moves the address by the note's sample rate.
  ChipOnBus chip;
  // 44100 * 194 / 1024 = 8354.9 samples, which is why the tolerance below is 10 and not smaller.
  chip.Play(0, 0, 0, 0xF0000, 0, 194, 0, 7);
  chip.Render(44100);
  const double moved = chip.GetPosition512(0, Reg::CurrentHigh) / 512.0;
  EXPECT_NEAR(moved, 8363.0, 10.0);
}

TEST(GusVoices, VoiceWithoutLoopStopsBeyondItsEndSample) {
  ChipOnBus chip;
  // End sample 109: the voice plays positions 100..109 and stops after the 10th frame.
  chip.Play(1, 100, 100, 109, 0, 1024, 0, 7);
  // After 9 frames the voice stands on sample 109. The end sample is still part of the sound, so
  // it must be running.
  chip.Render(9);
  EXPECT_EQ(chip.GetReg8(1, Reg::VoiceControl) & gf1::kStopped, 0);
  chip.Render(1);
  // The stopped bit alone marks a voice that ended by itself; a stop written by the program reads
  // back as 3.
  EXPECT_EQ(chip.GetReg8(1, Reg::VoiceControl) & 3, gf1::kStopped);
}

TEST(GusVoices, LoopingVoiceWrapsFromBeyondItsEndToItsStart) {
  ChipOnBus chip;
  // Loop over samples 200..203 inclusive (four samples), from 198.
  chip.Play(2, 198, 200, 203, gf1::kLoop, 1024, 0, 7);
  chip.Render(6);  // 198..203, then beyond the end -> 200
  EXPECT_EQ(chip.GetPosition512(2, Reg::CurrentHigh), 200u << 9);
  // 25 full rounds of the four-sample loop return to 200 and one more frame reaches 201. An end
  // sample left out of the loop would shift this result.
  chip.Render(4 * 25 + 1);
  EXPECT_EQ(chip.GetPosition512(2, Reg::CurrentHigh), 201u << 9);
  EXPECT_EQ(chip.GetReg8(2, Reg::VoiceControl) & gf1::kStopped, 0);
}

TEST(GusVoices, DirectionBitPlaysBackwardAndBidirectionalLoopsTurn) {
  struct Case {
    const char* what;
    uint8_t control;
    uint32_t current;
    uint32_t frames;
    uint32_t position;  // whole samples after the frames
    bool stopped;
    bool decreasing;
  };
  // Start sample 100, end sample 103 (four samples), one sample per frame.
  const Case cases[] = {
      {"backward, running", gf1::kDecreasing, 103, 3, 100, false, true},
      {"backward past the start stops", gf1::kDecreasing, 103, 4, 100, true, true},
      {"backward loop wraps to the end", gf1::kDecreasing | gf1::kLoop, 101, 2, 103, false, true},
      {"bidirectional turns at the end", gf1::kLoop | gf1::kBidirectional, 102, 3, 101, false,
       true},
      {"bidirectional turns at the start", gf1::kLoop | gf1::kBidirectional, 102, 6, 102, false,
       false},
  };
  // A turn folds the overshoot back. From 102 the bidirectional voice goes 103, then 104 folds to
  // 102, then 101 (3 frames), 100, then 99 folds to 101, then 102 (6 frames) with the direction
  // bit clear again. Without a loop, the backward voice is held at the start sample when it stops.
  for (const Case& c : cases) {
    ChipOnBus chip;
    chip.Play(0, c.current, 100, 103, c.control, 1024, 0, 7);
    chip.Render(c.frames);
    EXPECT_EQ(chip.GetPosition512(0, Reg::CurrentHigh), c.position << 9) << c.what;
    const uint8_t control = chip.GetReg8(0, Reg::VoiceControl);
    EXPECT_EQ((control & gf1::kStopped) != 0, c.stopped) << c.what;
    EXPECT_EQ((control & gf1::kDecreasing) != 0, c.decreasing) << c.what;
  }
}

TEST(GusVoices, StopRequestStopsAtOnceAndReadsBackStopped) {
  ChipOnBus chip;
  chip.Play(0, 0, 0, 1000, 0, 1024, 0, 7);
  chip.SetReg8(0, Reg::VoiceControl, gf1::kStopRequest);
  EXPECT_EQ(chip.GetReg8(0, Reg::VoiceControl) & 3, 3);
  // At fc 1024 a running voice would have moved to sample 10 by now.
  chip.Render(10);
  EXPECT_EQ(chip.GetPosition512(0, Reg::CurrentHigh), 0u);
}

TEST(GusVoices, OutputInterpolatesBetweenTheSampleAndTheNextByte) {
  ChipOnBus chip;
  chip.Poke(10, 0);
  chip.Poke(11, 100);
  chip.Poke(12, static_cast<uint8_t>(-100));
  // Half a sample per frame, pan fully left: frames at 10, 10.5, 11, 11.5.
  chip.Play(0, 10, 10, 12, 0, 512, kFullVolume, 0);
  const std::vector<int16_t> out = chip.Render(4);
  // The factor 256 widens an 8-bit sample to the 16-bit output range. The midpoints are (0 + 100)
  // / 2 = 50 and (100 - 100) / 2 = 0.
  const double gain = 256.0 * Amplitude(kFullVolume);
  const double expected[] = {0.0, 50.0 * gain, 100.0 * gain, 0.0};
  for (int f = 0; f < 4; ++f) {
    EXPECT_NEAR(out[2 * f], expected[f], 1.5) << "frame " << f;
    EXPECT_EQ(out[2 * f + 1], 0) << "frame " << f;
  }
}

TEST(GusVolume, LogarithmicVolumeLaw) {
  const uint16_t volumes[] = {0xFFF0, 0xFE00, 0xEE00, 0x9E00, 0x8000, 0x4000, 0x0010};
  for (uint16_t vol : volumes) {
    ChipOnBus chip;
    chip.Poke(0, 127);
    // The next byte holds the same value, so interpolation cannot change the level. Frequency 0
    // keeps the voice on sample 0.
    chip.Poke(1, 127);
    chip.Play(0, 0, 0, 0, gf1::kLoop, 0, vol, 0);
    const std::vector<int16_t> out = chip.Render(1);
    // At 0x8000 the amplitude is 1/256, so the output is 127. At 0x0010 it is about 0.5, below one
    // output step.
    EXPECT_NEAR(out[0], 127.0 * 256.0 * Amplitude(vol), 1.0) << std::hex << vol;
  }
}

TEST(GusVolume, PanLawIsLinearBetweenTheSides) {
  for (uint8_t pan = 0; pan < 16; ++pan) {
    ChipOnBus chip;
    chip.Poke(0, 100);
    chip.Poke(1, 100);
    chip.Play(0, 0, 0, 0, gf1::kLoop, 0, kFullVolume, pan);
    const std::vector<int16_t> out = chip.Render(1);
    const double full = 100.0 * 256.0 * Amplitude(kFullVolume);
    // The two sides add up to the full level: pan 7 gives 8/15 of 25550 on the left (13627) and
    // 7/15 on the right (11923).
    EXPECT_NEAR(out[0], full * (15 - pan) / 15.0, 2.0) << int{pan};
    EXPECT_NEAR(out[1], full * pan / 15.0, 2.0) << int{pan};
  }
}

// Frames a ramp needs from one upper-byte level to another at a rate byte.
struct RampCase {
  // Levels are the upper byte of the volume register. In the rate byte, bits 5..0 are the
  // increment and bits 7..6 choose how often it is applied.
  uint8_t from, to, rate;
  uint32_t frames;  // until it stops, from the rule
};

TEST(GusVolume, RampsMoveByTheIncrementAndStopAtTheirLimit) {
  // Increment in 12-bit volume units every 1, 8, 64 or 512 frames (rate bits 7..6).
  const RampCase cases[] = {
      {0x4E, 0xFE, 63, (0xFE0 - 0x4E0 + 62) / 63},
      {0xFE, 0x40, 63, (0xFE0 - 0x400 + 62) / 63},
      {0x80, 0x90, 0x40 | 16, 8 * ((0x900 - 0x800) / 16)},
      {0x80, 0x81, 0x80 | 1, 64 * 16},
      {0x80, 0x81, 0xC0 | 8, 512 * 2},
  };
  // From 0x4E to 0xFE is 0xB00 = 2816 units, and at 63 per frame that takes 45 steps, the last one
  // cut short at the limit. Rate 0x81 moves 1 unit every 64 frames, so the 16 units from 0x80 to
  // 0x81 take 1024 frames.
  for (const RampCase& c : cases) {
    ChipOnBus chip;
    const bool down = c.to < c.from;
    // The ramp is stopped while its volume, rate and limits are written, and the last control
    // write starts it.
    chip.SetReg8(0, Reg::RampControl, gf1::kStopRequest);
    chip.SetReg16(0, Reg::Volume, static_cast<uint16_t>(c.from << 8));
    chip.SetReg8(0, Reg::RampRate, c.rate);
    // RampStart holds the lower limit and RampEnd the upper one whichever way the ramp runs; the
    // direction comes from the control bit.
    chip.SetReg8(0, Reg::RampStart, down ? c.to : c.from);
    chip.SetReg8(0, Reg::RampEnd, down ? c.from : c.to);
    chip.SetReg8(0, Reg::RampControl, down ? gf1::kDecreasing : 0);
    // One frame short of the expected count the ramp must still be running, which pins the stop to
    // an exact frame.
    chip.Render(c.frames - 1);
    EXPECT_EQ(chip.GetReg8(0, Reg::RampControl) & 3, 0) << "still running, to " << int{c.to};
    EXPECT_NE(chip.GetReg16(0, Reg::Volume), c.to << 8);
    chip.Render(1);
    EXPECT_EQ(chip.GetReg8(0, Reg::RampControl) & 3, 1) << "ended by itself, to " << int{c.to};
    EXPECT_EQ(chip.GetReg16(0, Reg::Volume), c.to << 8);
    chip.Render(100);
    EXPECT_EQ(chip.GetReg16(0, Reg::Volume), c.to << 8);
  }
}

TEST(GusVolume, RampWithEqualLimitsStaysAtItsLevel) {
  ChipOnBus chip;
  chip.SetReg16(0, Reg::Volume, 0xE000);
  chip.SetReg8(0, Reg::RampRate, 63);
  chip.SetReg8(0, Reg::RampStart, 0xE0);
  chip.SetReg8(0, Reg::RampEnd, 0xE0);
  chip.SetReg8(0, Reg::RampControl, gf1::kDecreasing);
  // The first step down, 0xE00 - 63, is already below the lower limit, so the level is put back to
  // 0xE00 and the ramp ends.
  chip.Render(50);
  EXPECT_EQ(chip.GetReg16(0, Reg::Volume), 0xE000);
  EXPECT_EQ(chip.GetReg8(0, Reg::RampControl) & 3, 1);
}

TEST(GusVolume, WrittenStopReadsBackWithBothLowBits) {
  ChipOnBus chip;
  chip.SetReg8(5, Reg::RampControl, gf1::kStopRequest);
  EXPECT_EQ(chip.GetReg8(5, Reg::RampControl) & 3, 3);
}

TEST(GusMixing, FourteenFullVoicesSaturateWithoutWrapping) {
  for (int8_t level : {int8_t{127}, int8_t{-128}}) {
    ChipOnBus chip;
    chip.Poke(0, static_cast<uint8_t>(level));
    chip.Poke(1, static_cast<uint8_t>(level));
    // At pan 7 a voice adds about 17300 on the left and 15100 on the right, so 14 of them reach
    // over 200000 on both sides, far outside 16 bits.
    for (int v = 0; v < 14; ++v) chip.Play(v, 0, 0, 0, gf1::kLoop, 0, kFullVolume, 7);
    const std::vector<int16_t> out = chip.Render(8);
    for (int16_t s : out) EXPECT_EQ(s, level > 0 ? 32767 : -32768);
  }
}

TEST(GusMixing, OnlyActiveVoicesSound) {
  ChipOnBus chip;
  chip.Poke(0, 100);
  chip.Poke(1, 100);
  chip.Play(20, 0, 0, 0, gf1::kLoop, 0, kFullVolume, 0);
  EXPECT_EQ(chip.Render(1)[0], 0);
  // 20 + 1 = 21 active voices, numbers 0 to 20, so voice 20 is just included. It sounds without
  // being started again.
  chip.SetReg8(0, Reg::ActiveVoices, 0xC0 | 20);
  EXPECT_GT(chip.Render(1)[0], 0);
}

TEST(GusMixing, ResetAndLineOutGateTheOutput) {
  ChipOnBus chip;
  chip.Poke(0, 100);
  chip.Poke(1, 100);
  chip.Play(0, 0, 0, 0, gf1::kLoop, 0, kFullVolume, 0);
  EXPECT_GT(chip.Render(1)[0], 0);
  chip.bus.Out8(ChipOnBus::kBase, gf1::kMixLineInOff | gf1::kMixLineOutOff | gf1::kMixLatchEnable);
  EXPECT_EQ(chip.Render(1)[0], 0);
  // Line out is switched back on first, so the silence checked below comes from the reset alone.
  chip.bus.Out8(ChipOnBus::kBase, gf1::kMixLineInOff | gf1::kMixLatchEnable);
  chip.SetReg8(0, Reg::Reset, 0);  // held in reset: voices stop, silence
  chip.SetReg8(0, Reg::Reset, gf1::kResetRun | gf1::kResetDacEnable);
  EXPECT_EQ(chip.Render(4), std::vector<int16_t>(8, 0));
  EXPECT_EQ(chip.GetReg8(0, Reg::VoiceControl) & gf1::kStopped, gf1::kStopped);
}

TEST(GusPorts, ByteWritesToDataLowThenHighFormOneSixteenBitValue) {
  ChipOnBus chip;
  // The selection stays in place across both byte writes. The low byte goes first, and the
  // register then holds 0x1234 as after one 16-bit write.
  chip.Select(4, Reg::Frequency);
  chip.bus.Out8(ChipOnBus::kBase + 0x104, 0x34);
  chip.bus.Out8(ChipOnBus::kBase + 0x105, 0x12);
  EXPECT_EQ(chip.GetReg16(4, Reg::Frequency), 0x1234);
}

TEST(GusPorts, ObserverSeesEachAccessOnceWithItsWidth) {
  ChipOnBus chip;
  std::vector<GusPortAccess> seen;
  // Set after the constructor has run, so its setup writes are not in the list.
  chip.gus.observer = [&](const GusPortAccess& a) { seen.push_back(a); };
  chip.SetReg16(2, Reg::Volume, 0xABC0);
  (void)chip.bus.In8(ChipOnBus::kBase + 0x100);
  // SetReg16 makes three accesses (voice, register, data) and the read is the fourth. The word
  // counts as one access of width 16, not as two bytes.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].write);
  EXPECT_EQ(seen[0].port, 0x322);
  EXPECT_EQ(seen[0].value, 2);
  EXPECT_EQ(seen[1].port, 0x323);
  EXPECT_EQ(seen[1].value, 0x09);
  EXPECT_EQ(seen[2].port, 0x324);
  EXPECT_EQ(seen[2].value, 0xABC0);
  EXPECT_EQ(seen[2].width, 16);
  EXPECT_FALSE(seen[3].write);
  EXPECT_EQ(seen[3].port, 0x320);
  EXPECT_EQ(seen[3].width, 8);
}

}  // namespace
}  // namespace pc
