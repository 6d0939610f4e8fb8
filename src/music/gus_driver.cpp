/*
 * Turns the player's requests into port writes on the sound card. Two port sets feed the same
 * small register helpers: one computed from GusBasePort at the call, which lets probing and reset
 * work early, and one read from the five ports that DetectCard stores in MusicState. DetectCard
 * therefore has to find a card before UploadBlock or the operations on a sounding voice are used.
 * The card remembers the selected voice and register between writes, so a port sequence that is
 * cut into by another one would land in the wrong place.
 */
#include "music/gus_driver.h"

#include "music/music.h"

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

// Bit 1 halts the voice in the voice control register and the ramp in the ramp control register,
// so both share this constant.
constexpr uint8_t kStop = 2;
constexpr uint8_t kRampDown = 0x40;

// The five register ports, either computed from the base or the derived set.
struct Ports {
  // low and high are adjacent ports, so one 16-bit write at low fills both.
  uint16_t voice, reg, low, high, dram;
};

// Follows GusBasePort at the moment of the call, which is what lets ProbePort aim the helpers at a
// candidate by swapping that field.
Ports FromBase(const MusicState& m) {
  const uint16_t b = m.GusBasePort;
  return {static_cast<uint16_t>(b + 0x102), static_cast<uint16_t>(b + 0x103),
          static_cast<uint16_t>(b + 0x104), static_cast<uint16_t>(b + 0x105),
          static_cast<uint16_t>(b + 0x107)};
}

// Holds what DetectCard stored; changing GusBasePort afterwards does not move these ports.
Ports Derived(const MusicState& m) {
  return {m.VoiceSelectPort, m.RegisterSelectPort, m.DataLowPort, m.DataHighPort, m.DramDataPort};
}

// The choice stays in force on the card until the next selection, so the register writes that
// follow need not name the voice.
void SelectVoice(pc::Pc& pc, const Ports& p, uint8_t voice) {
  pc.Out8(p.voice, voice);
}

void Write8(pc::Pc& pc, const Ports& p, uint8_t reg, uint8_t value) {
  pc.Out8(p.reg, reg);
  pc.Out8(p.high, value);
}

void Write16(pc::Pc& pc, const Ports& p, uint8_t reg, uint16_t value) {
  pc.Out8(p.reg, reg);
  pc.Out16(p.low, value);
}

uint8_t Read8(pc::Pc& pc, const Ports& p, uint8_t reg) {
  pc.Out8(p.reg, reg);
  return pc.In8(p.high);
}

// An address pair: high gets address bits 19..7, low gets bits 6..0 << 9.
void WriteAddress(pc::Pc& pc, const Ports& p, uint8_t high_reg, uint32_t address) {
  // The low register is the high one plus 1, which holds for the start, end and current pairs.
  // Address 0x12345 gives 0x0246 for high and 0x45 << 9 = 0x8A00 for low.
  Write16(pc, p, high_reg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
  Write16(pc, p, static_cast<uint8_t>(high_reg + 1), static_cast<uint16_t>((address & 0x7F) << 9));
}

// Address 0x12345 is split into 0x2345 for the low register and 0x01 for the high one.
void SetDramAddress(pc::Pc& pc, const Ports& p, uint32_t address) {
  Write16(pc, p, kDramLow, static_cast<uint16_t>(address));
  Write8(pc, p, kDramHigh, static_cast<uint8_t>(address >> 16));
}

// A voice operation's port sequence runs with interrupts off.
struct InterruptsOff {
  pc::Pc& pc;
  explicit InterruptsOff(pc::Pc& machine) : pc(machine) { pc.DisableInterrupts(); }
  // Enables interrupts outright instead of restoring the earlier state, so they are on after the
  // call even if the caller had turned them off.
  ~InterruptsOff() { pc.EnableInterrupts(); }
};

// 0x200 is not listed because kNoCardBase uses that value to mean that no card was found.
constexpr uint16_t kProbeCandidates[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270};

}  // namespace

// The time comes from the seven port reads themselves; their values are dropped. The port follows
// GusBasePort, so during a probe it belongs to the candidate.
void GusDelay(Player player) {
  const uint16_t port = static_cast<uint16_t>(player.music.GusBasePort + 0x100);
  for (int i = 0; i < 7; ++i) (void)player.pc.In8(port);
}

void PokeDram(Player player, uint32_t address, uint8_t value) {
  const Ports p = FromBase(player.music);
  SetDramAddress(player.pc, p, address);
  player.pc.Out8(p.dram, value);
}

uint8_t PeekDram(Player player, uint32_t address) {
  const Ports p = FromBase(player.music);
  SetDramAddress(player.pc, p, address);
  return player.pc.In8(p.dram);
}

// Lends GusBasePort to the candidate for the length of the test and puts it back whatever the
// result, leaving the choice to DetectCard.
bool ProbePort(Player player, uint16_t candidate) {
  const uint16_t saved = player.music.GusBasePort;
  player.music.GusBasePort = candidate;
  const Ports p = FromBase(player.music);
  Write8(player.pc, p, kReset, 0);
  GusDelay(player);
  GusDelay(player);
  Write8(player.pc, p, kReset, 1);
  PokeDram(player, 0, 0xAA);
  // The second write puts a different byte on the bus, so a read that merely echoed the last value
  // written would give 0x55 and fail the test.
  PokeDram(player, 0x100, 0x55);
  const uint8_t read = PeekDram(player, 0);
  player.music.GusBasePort = saved;
  return read == 0xAA;
}

// A base already set to something other than kNoCardBase is taken without probing. Otherwise the
// first candidate that answers wins.
void DetectCard(Player player) {
  MusicState& m = player.music;
  if (m.GusBasePort == kNoCardBase) {
    for (uint16_t candidate : kProbeCandidates) {
      if (ProbePort(player, candidate)) {
        m.GusBasePort = candidate;
        break;
      }
    }
  }
  // With no card found the stored ports keep their earlier values.
  if (m.GusBasePort == kNoCardBase) return;
  const Ports p = FromBase(player.music);
  m.VoiceSelectPort = p.voice;
  m.RegisterSelectPort = p.reg;
  m.DataLowPort = p.low;
  m.DataHighPort = p.high;
  m.DramDataPort = p.dram;
}

void ResetCard(Player player) {
  const Ports p = FromBase(player.music);
  const uint16_t base = player.music.GusBasePort;
  Write8(player.pc, p, kReset, 0);
  // Ten delays of seven reads hold the reset for 70 port reads, and the same wait follows its
  // release.
  for (int i = 0; i < 10; ++i) GusDelay(player);
  Write8(player.pc, p, kReset, 1);
  for (int i = 0; i < 10; ++i) GusDelay(player);
  Write8(player.pc, p, kDmaControl, 0);
  Write8(player.pc, p, kTimerControl, 0);
  Write8(player.pc, p, kSamplingControl, 0);
  Write8(player.pc, p, kActiveVoices, 0xCD);
  // Writes the same 0xCD again (13 | 0xC0) and then silences voices 0 to 13, which the plain
  // register write above does not do.
  SetActiveVoices(player, 13);
  (void)player.pc.In8(static_cast<uint16_t>(base + 6));  // IRQ status
  Write8(player.pc, p, kReset, 7);                       // run, output enabled, interrupts enabled
  GusDelay(player);
  player.pc.Out8(static_cast<uint16_t>(base + 0x0F), 5);
  player.pc.Out8(base, 0x0B);  // mix control: line in off, line out off, latches enabled
  player.pc.Out8(static_cast<uint16_t>(base + 0x0B), 0);  // DMA latch cleared
  player.pc.Out8(static_cast<uint16_t>(base + 0x0F), 0);
  player.pc.Out8(base, 9);  // mix control: line in off, line out on, latches enabled
}

// Takes the index of the last voice, not a count: 13 means 14 voices. They are left stopped, at
// position 0 and volume 0, so this must not run while something is playing.
void SetActiveVoices(Player player, uint16_t last_voice) {
  const Ports p = FromBase(player.music);
  Write8(player.pc, p, kActiveVoices, static_cast<uint8_t>(last_voice | 0xC0));
  for (uint16_t v = 0; v <= last_voice && v < 32; ++v) {
    SelectVoice(player.pc, p, static_cast<uint8_t>(v));
    Write8(player.pc, p, kVoiceControl, kStop);
    Write8(player.pc, p, kRampControl, kStop);
    Write16(player.pc, p, kCurrentHigh, 0);
    Write16(player.pc, p, kCurrentLow, 0);
    Write16(player.pc, p, kVolume, 0);
  }
}

void SetVoiceFrequency(Player player, uint8_t voice, uint16_t value) {
  InterruptsOff off(player.pc);
  const Ports p = Derived(player.music);
  SelectVoice(player.pc, p, voice);
  Write16(player.pc, p, kFrequency, value);
}

void SetVoiceControl(Player player, uint8_t voice, uint8_t control) {
  InterruptsOff off(player.pc);
  const Ports p = FromBase(player.music);
  SelectVoice(player.pc, p, voice);
  Write8(player.pc, p, kVoiceControl, control);
}

void SetVoicePan(Player player, uint8_t voice, uint8_t pan) {
  InterruptsOff off(player.pc);
  const Ports p = Derived(player.music);
  SelectVoice(player.pc, p, voice);
  Write8(player.pc, p, kPan, pan);
}

// The ramp is stopped first, since a running ramp would go on moving the volume away from the new
// value.
void SetVoiceVolume(Player player, uint8_t voice, uint16_t value) {
  InterruptsOff off(player.pc);
  const Ports p = Derived(player.music);
  SelectVoice(player.pc, p, voice);
  Write8(player.pc, p, kRampControl, kStop);
  Write16(player.pc, p, kVolume, value);
}

// Silences the voice before halting it. The control byte is read back so that its other bits
// survive: 0x28 loses bit 0x20 and gains 0x03, giving 0x0B.
void StopVoice(Player player, uint8_t voice) {
  InterruptsOff off(player.pc);
  const Ports p = Derived(player.music);
  SelectVoice(player.pc, p, voice);
  Write8(player.pc, p, kRampControl, kStop);
  Write16(player.pc, p, kVolume, 0);
  Write8(player.pc, p, kRampControl, kStop);
  const uint8_t control = Read8(player.pc, p, kReadVoiceControl);
  Write8(player.pc, p, kVoiceControl, static_cast<uint8_t>((control & ~0x20) | 0x03));
}

// The voice is stopped while its addresses change, so it never plays between an old bound and a
// new one. The last write clears bit 0 of mode but not bit 1, so mode 2 leaves the voice stopped
// while mode 0 sets it going.
void SetVoiceRange(Player player, uint8_t voice, uint8_t mode, uint32_t current, uint32_t start,
                   uint32_t end) {
  InterruptsOff off(player.pc);
  const Ports p = Derived(player.music);
  SelectVoice(player.pc, p, voice);
  Write8(player.pc, p, kVoiceControl, kStop);
  WriteAddress(player.pc, p, kCurrentHigh, current);
  WriteAddress(player.pc, p, kStartHigh, start);
  WriteAddress(player.pc, p, kEndHigh, end);
  Write8(player.pc, p, kVoiceControl, static_cast<uint8_t>(mode & ~1));
}

// The old sound is muted and stopped before anything else changes. The control write must stay
// last, because it sets the voice going and by then volume, frequency and addresses have to be in
// place.
void StartVoice(Player player, uint8_t voice, uint8_t mode, uint32_t current, uint32_t start,
                uint32_t end, uint16_t frequency, uint16_t volume) {
  InterruptsOff off(player.pc);
  const Ports p = Derived(player.music);
  SelectVoice(player.pc, p, voice);
  Write8(player.pc, p, kRampControl, kStop);
  Write16(player.pc, p, kVolume, 0);
  Write8(player.pc, p, kVoiceControl, kStop);
  Write16(player.pc, p, kVolume, volume);
  Write16(player.pc, p, kFrequency, frequency);
  WriteAddress(player.pc, p, kCurrentHigh, current);
  WriteAddress(player.pc, p, kStartHigh, start);
  WriteAddress(player.pc, p, kEndHigh, end);
  Write8(player.pc, p, kVoiceControl, static_cast<uint8_t>(mode & ~1));
}

// The card wants the lower bound in the start register and the upper in the end register, whatever
// the direction. From 0x80 to 0x40 the volume is set to 0x8000, start is 0x40, end is 0x80 and
// control is kRampDown. Equal values take the downward branch with both bounds the same.
void RampVolume(Player player, uint8_t voice, uint8_t from, uint8_t to, uint8_t rate) {
  const Ports p = Derived(player.music);
  SelectVoice(player.pc, p, voice);
  Write8(player.pc, p, kRampControl, kStop);
  Write16(player.pc, p, kVolume, static_cast<uint16_t>(from << 8));
  Write8(player.pc, p, kRampRate, rate);
  const bool up = to > from;
  const uint8_t control = up ? 0 : kRampDown;
  const uint8_t ramp_start = up ? from : to;
  const uint8_t ramp_end = up ? to : from;
  Write8(player.pc, p, kRampEnd, ramp_end);
  Write8(player.pc, p, kRampStart, ramp_start);
  Write8(player.pc, p, kRampControl, control);
}

void SetVoicePosition(Player player, uint8_t voice, uint32_t address) {
  InterruptsOff off(player.pc);
  const Ports p = Derived(player.music);
  SelectVoice(player.pc, p, voice);
  WriteAddress(player.pc, p, kCurrentHigh, address);
}

// Keeps kDramLow selected through the loop, so a byte normally costs one address write and one
// data write.
void UploadBlock(Player player, const uint8_t* source, uint32_t address, uint32_t count,
                 uint8_t bias) {
  const Ports p = Derived(player.music);
  Write8(player.pc, p, kDramHigh, static_cast<uint8_t>(address >> 16));
  player.pc.Out8(p.reg, kDramLow);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t low = static_cast<uint16_t>(address);
    player.pc.Out16(p.low, low);
    // The low 16 bits have wrapped, so the high byte needs renewing: after 0x1FFFF comes 0x20000,
    // and the high register goes from 1 to 2.
    if (low == 0) {
      Write8(player.pc, p, kDramHigh, static_cast<uint8_t>(address >> 16));
      // Write8 left kDramHigh selected; without this the next low address would go to the wrong
      // register.
      player.pc.Out8(p.reg, kDramLow);
    }
    // With a bias of 0x80, source byte 0x80 becomes 0 and 0x00 becomes 0x80, which turns unsigned
    // samples into signed ones and back.
    player.pc.Out8(p.dram, static_cast<uint8_t>(source[i] - bias));
    address = (address & 0xFF000000u) | ((address + 1) & 0x00FFFFFFu);  // carry 15 -> 16..23
  }
}

// Runs at the start of each timer interrupt and replaces the end point of a finished ramp with the
// channel's exact Level.
void SettleVolumes(Player player) {
  const Ports p = Derived(player.music);
  MusicState& m = player.music;
  // LoadModule stores ChannelCount before rejecting a module with too many channels, so the second
  // bound keeps the index inside the player's channels.
  for (uint16_t c = 0; c < m.ChannelCount && c < kPlayerChannels; ++c) {
    SelectVoice(player.pc, p, static_cast<uint8_t>(c));
    // Bit 0 alone means the ramp reached its end by itself. The kStop written below sets bit 1, so
    // a settled voice is passed over until its next ramp.
    if ((Read8(player.pc, p, kReadRampControl) & 3) != 1) continue;
    Write8(player.pc, p, kRampControl, kStop);
    Write16(player.pc, p, kVolume, m.Channels[c].Level);
  }
}

}  // namespace q2
