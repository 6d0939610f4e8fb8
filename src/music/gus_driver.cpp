#include "music/gus_driver.h"

#include "music/music.h"
#include "state/intro.h"

namespace q2 {
namespace {

// GF1 register numbers the driver writes.
enum GusRegister : uint8_t {
  kVoiceControl = 0x00,
  kFrequency = 0x01,
  kStartHigh = 0x02,
  kEndHigh = 0x04,
  kRampRate = 0x06,
  kRampStart = 0x07,
  kRampEnd = 0x08,
  kVolume = 0x09,
  kCurrentHigh = 0x0A,
  kCurrentLow = 0x0B,
  kPan = 0x0C,
  kRampControl = 0x0D,
  kActiveVoices = 0x0E,
  kDmaControl = 0x41,
  kDramLow = 0x43,
  kDramHigh = 0x44,
  kTimerControl = 0x45,
  kSamplingControl = 0x49,
  kReset = 0x4C,
  kReadVoiceControl = 0x80,
  kReadRampControl = 0x8D,
};

constexpr uint8_t kStop = 2;
constexpr uint8_t kRampDown = 0x40;

// The five register ports, either computed from the base or the derived set.
struct Ports {
  uint16_t voice, reg, low, high, dram;
};

Ports FromBase(const Intro& intro) {
  const uint16_t b = intro.music.GusBasePort;
  return {static_cast<uint16_t>(b + 0x102), static_cast<uint16_t>(b + 0x103),
          static_cast<uint16_t>(b + 0x104), static_cast<uint16_t>(b + 0x105),
          static_cast<uint16_t>(b + 0x107)};
}

Ports Derived(const Intro& intro) {
  const MusicState& m = intro.music;
  return {m.VoiceSelectPort, m.RegisterSelectPort, m.DataLowPort, m.DataHighPort, m.DramDataPort};
}

void SelectVoice(Intro& intro, const Ports& p, uint8_t voice) {
  intro.pc.Out8(p.voice, voice);
}

void Write8(Intro& intro, const Ports& p, uint8_t reg, uint8_t value) {
  intro.pc.Out8(p.reg, reg);
  intro.pc.Out8(p.high, value);
}

void Write16(Intro& intro, const Ports& p, uint8_t reg, uint16_t value) {
  intro.pc.Out8(p.reg, reg);
  intro.pc.Out16(p.low, value);
}

uint8_t Read8(Intro& intro, const Ports& p, uint8_t reg) {
  intro.pc.Out8(p.reg, reg);
  return intro.pc.In8(p.high);
}

// An address pair: high gets address bits 19..7, low gets bits 6..0 << 9.
void WriteAddress(Intro& intro, const Ports& p, uint8_t high_reg, uint32_t address) {
  Write16(intro, p, high_reg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
  Write16(intro, p, static_cast<uint8_t>(high_reg + 1),
          static_cast<uint16_t>((address & 0x7F) << 9));
}

void SetDramAddress(Intro& intro, const Ports& p, uint32_t address) {
  Write16(intro, p, kDramLow, static_cast<uint16_t>(address));
  Write8(intro, p, kDramHigh, static_cast<uint8_t>(address >> 16));
}

// A voice operation's port sequence runs with interrupts off.
struct InterruptsOff {
  Intro& intro;
  explicit InterruptsOff(Intro& i) : intro(i) { intro.pc.DisableInterrupts(); }
  ~InterruptsOff() { intro.pc.EnableInterrupts(); }
};

constexpr uint16_t kProbeCandidates[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270};

}  // namespace

void GusDelay(Intro& intro) {
  const uint16_t port = static_cast<uint16_t>(intro.music.GusBasePort + 0x100);
  for (int i = 0; i < 7; ++i) (void)intro.pc.In8(port);
}

void PokeDram(Intro& intro, uint32_t address, uint8_t value) {
  const Ports p = FromBase(intro);
  SetDramAddress(intro, p, address);
  intro.pc.Out8(p.dram, value);
}

uint8_t PeekDram(Intro& intro, uint32_t address) {
  const Ports p = FromBase(intro);
  SetDramAddress(intro, p, address);
  return intro.pc.In8(p.dram);
}

bool ProbePort(Intro& intro, uint16_t candidate) {
  const uint16_t saved = intro.music.GusBasePort;
  intro.music.GusBasePort = candidate;
  const Ports p = FromBase(intro);
  Write8(intro, p, kReset, 0);
  GusDelay(intro);
  GusDelay(intro);
  Write8(intro, p, kReset, 1);
  PokeDram(intro, 0, 0xAA);
  PokeDram(intro, 0x100, 0x55);
  const uint8_t read = PeekDram(intro, 0);
  intro.music.GusBasePort = saved;
  return read == 0xAA;
}

void DetectCard(Intro& intro) {
  MusicState& m = intro.music;
  if (m.GusBasePort == kNoCardBase) {
    for (uint16_t candidate : kProbeCandidates) {
      if (ProbePort(intro, candidate)) {
        m.GusBasePort = candidate;
        break;
      }
    }
  }
  if (m.GusBasePort == kNoCardBase) return;
  const Ports p = FromBase(intro);
  m.VoiceSelectPort = p.voice;
  m.RegisterSelectPort = p.reg;
  m.DataLowPort = p.low;
  m.DataHighPort = p.high;
  m.DramDataPort = p.dram;
}

void ResetCard(Intro& intro) {
  const Ports p = FromBase(intro);
  const uint16_t base = intro.music.GusBasePort;
  Write8(intro, p, kReset, 0);
  for (int i = 0; i < 10; ++i) GusDelay(intro);
  Write8(intro, p, kReset, 1);
  for (int i = 0; i < 10; ++i) GusDelay(intro);
  Write8(intro, p, kDmaControl, 0);
  Write8(intro, p, kTimerControl, 0);
  Write8(intro, p, kSamplingControl, 0);
  Write8(intro, p, kActiveVoices, 0xCD);
  SetActiveVoices(intro, 13);
  (void)intro.pc.In8(static_cast<uint16_t>(base + 6));  // IRQ status
  Write8(intro, p, kReset, 7);                          // run, output enabled, interrupts enabled
  GusDelay(intro);
  intro.pc.Out8(static_cast<uint16_t>(base + 0x0F), 5);
  intro.pc.Out8(base, 0x0B);  // mix control: line in off, line out off, latches enabled
  intro.pc.Out8(static_cast<uint16_t>(base + 0x0B), 0);  // DMA latch cleared
  intro.pc.Out8(static_cast<uint16_t>(base + 0x0F), 0);
  intro.pc.Out8(base, 9);  // mix control: line in off, line out on, latches enabled
}

void SetActiveVoices(Intro& intro, uint16_t last_voice) {
  const Ports p = FromBase(intro);
  Write8(intro, p, kActiveVoices, static_cast<uint8_t>(last_voice | 0xC0));
  for (uint16_t v = 0; v <= last_voice && v < 32; ++v) {
    SelectVoice(intro, p, static_cast<uint8_t>(v));
    Write8(intro, p, kVoiceControl, kStop);
    Write8(intro, p, kRampControl, kStop);
    Write16(intro, p, kCurrentHigh, 0);
    Write16(intro, p, kCurrentLow, 0);
    Write16(intro, p, kVolume, 0);
  }
}

void SetVoiceFrequency(Intro& intro, uint8_t voice, uint16_t value) {
  InterruptsOff off(intro);
  const Ports p = Derived(intro);
  SelectVoice(intro, p, voice);
  Write16(intro, p, kFrequency, value);
}

void SetVoiceControl(Intro& intro, uint8_t voice, uint8_t control) {
  InterruptsOff off(intro);
  const Ports p = FromBase(intro);
  SelectVoice(intro, p, voice);
  Write8(intro, p, kVoiceControl, control);
}

void SetVoicePan(Intro& intro, uint8_t voice, uint8_t pan) {
  InterruptsOff off(intro);
  const Ports p = Derived(intro);
  SelectVoice(intro, p, voice);
  Write8(intro, p, kPan, pan);
}

void SetVoiceVolume(Intro& intro, uint8_t voice, uint16_t value) {
  InterruptsOff off(intro);
  const Ports p = Derived(intro);
  SelectVoice(intro, p, voice);
  Write8(intro, p, kRampControl, kStop);
  Write16(intro, p, kVolume, value);
}

void StopVoice(Intro& intro, uint8_t voice) {
  InterruptsOff off(intro);
  const Ports p = Derived(intro);
  SelectVoice(intro, p, voice);
  Write8(intro, p, kRampControl, kStop);
  Write16(intro, p, kVolume, 0);
  Write8(intro, p, kRampControl, kStop);
  const uint8_t control = Read8(intro, p, kReadVoiceControl);
  Write8(intro, p, kVoiceControl, static_cast<uint8_t>((control & ~0x20) | 0x03));
}

void SetVoiceRange(Intro& intro, uint8_t voice, uint8_t mode, uint32_t current, uint32_t start,
                   uint32_t end) {
  InterruptsOff off(intro);
  const Ports p = Derived(intro);
  SelectVoice(intro, p, voice);
  Write8(intro, p, kVoiceControl, kStop);
  WriteAddress(intro, p, kCurrentHigh, current);
  WriteAddress(intro, p, kStartHigh, start);
  WriteAddress(intro, p, kEndHigh, end);
  Write8(intro, p, kVoiceControl, static_cast<uint8_t>(mode & ~1));
}

void StartVoice(Intro& intro, uint8_t voice, uint8_t mode, uint32_t current, uint32_t start,
                uint32_t end, uint16_t frequency, uint16_t volume) {
  InterruptsOff off(intro);
  const Ports p = Derived(intro);
  SelectVoice(intro, p, voice);
  Write8(intro, p, kRampControl, kStop);
  Write16(intro, p, kVolume, 0);
  Write8(intro, p, kVoiceControl, kStop);
  Write16(intro, p, kVolume, volume);
  Write16(intro, p, kFrequency, frequency);
  WriteAddress(intro, p, kCurrentHigh, current);
  WriteAddress(intro, p, kStartHigh, start);
  WriteAddress(intro, p, kEndHigh, end);
  Write8(intro, p, kVoiceControl, static_cast<uint8_t>(mode & ~1));
}

void RampVolume(Intro& intro, uint8_t voice, uint8_t from, uint8_t to, uint8_t rate) {
  const Ports p = Derived(intro);
  SelectVoice(intro, p, voice);
  Write8(intro, p, kRampControl, kStop);
  Write16(intro, p, kVolume, static_cast<uint16_t>(from << 8));
  Write8(intro, p, kRampRate, rate);
  const bool up = to > from;
  const uint8_t control = up ? 0 : kRampDown;
  const uint8_t ramp_start = up ? from : to;
  const uint8_t ramp_end = up ? to : from;
  Write8(intro, p, kRampEnd, ramp_end);
  Write8(intro, p, kRampStart, ramp_start);
  Write8(intro, p, kRampControl, control);
}

void SetVoicePosition(Intro& intro, uint8_t voice, uint32_t address) {
  InterruptsOff off(intro);
  const Ports p = Derived(intro);
  SelectVoice(intro, p, voice);
  WriteAddress(intro, p, kCurrentHigh, address);
}

void UploadBlock(Intro& intro, const uint8_t* source, uint32_t address, uint32_t count,
                 uint8_t bias) {
  const Ports p = Derived(intro);
  Write8(intro, p, kDramHigh, static_cast<uint8_t>(address >> 16));
  intro.pc.Out8(p.reg, kDramLow);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t low = static_cast<uint16_t>(address);
    intro.pc.Out16(p.low, low);
    if (low == 0) {
      Write8(intro, p, kDramHigh, static_cast<uint8_t>(address >> 16));
      intro.pc.Out8(p.reg, kDramLow);
    }
    intro.pc.Out8(p.dram, static_cast<uint8_t>(source[i] - bias));
    address = (address & 0xFF000000u) | ((address + 1) & 0x00FFFFFFu);  // carry 15 -> 16..23
  }
}

void SettleVolumes(Intro& intro) {
  const Ports p = Derived(intro);
  MusicState& m = intro.music;
  for (uint16_t c = 0; c < m.ChannelCount && c < kPlayerChannels; ++c) {
    SelectVoice(intro, p, static_cast<uint8_t>(c));
    if ((Read8(intro, p, kReadRampControl) & 3) != 1) continue;
    Write8(intro, p, kRampControl, kStop);
    Write16(intro, p, kVolume, m.Channels[c].Level);
  }
}

}  // namespace q2
