/*
 * Turns port accesses into register and sample memory state, and renders that state to stereo
 * samples on demand. The bus entry points subtract the base and decode the offset; data accesses
 * then act on the voice and register selected by earlier writes, so the selection must come before
 * the data. Setting a register makes no sound by itself: Render reads the same state later and
 * lets RenderVoice move the positions and ramps in it. A caller therefore has to render up to the
 * moment of a register write before making it, or the change is heard too early.
 */
#include "pc/gus.h"

#include <algorithm>

namespace pc {
namespace {

using gf1::Reg;

bool IsVoiceRegister16(uint8_t reg) {
  switch (static_cast<Reg>(reg)) {
    case Reg::Frequency:
    case Reg::StartHigh:
    case Reg::StartLow:
    case Reg::EndHigh:
    case Reg::EndLow:
    case Reg::Volume:
    case Reg::CurrentHigh:
    case Reg::CurrentLow:
      return true;
    default:
      return false;
  }
}

// Decides whether a byte written to the high data port is joined with the latched low byte or
// stands alone as an 8-bit value. The low DRAM address is added here because it belongs to the
// chip, not to a voice.
bool IsRegister16(uint8_t reg) {
  return IsVoiceRegister16(reg) || reg == static_cast<uint8_t>(Reg::DramAddressLow);
}

// A written control byte: a stop request stops at once and reads back as stopped.
uint8_t ControlWritten(uint8_t value) {
  return (value & gf1::kStopRequest) ? static_cast<uint8_t>(value | gf1::kStopped) : value;
}

// Replaces address bits 19..7 and keeps those below; high = 1 on a zero position gives 0x20000,
// which is sample 128. Rebuilding from register form clears bit 0, a step finer than the registers
// can hold.
void SetHigh(uint32_t& position, uint16_t high) {
  position = gf1::AddressFromRegisters(high, gf1::AddressLow(position));
}
void SetLow(uint32_t& position, uint16_t low) {
  position = gf1::AddressFromRegisters(gf1::AddressHigh(position), low);
}

int16_t Saturate(int32_t v) {
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

}  // namespace

void Gus::Attach(PortBus& bus, uint16_t base) {
  base_ = base;
  attached_ = true;
  // The two ranges span offsets 0x000..0x00F and 0x100..0x107, which hold all the port offsets
  // that ReadPort and WritePort decode.
  bus.Claim(base, 0x10, this);
  bus.Claim(static_cast<uint16_t>(base + 0x100), 8, this);
}

int Gus::ActiveVoices() const {
  // The power-on 0xCD gives 13 + 1 = 14 and 0xDF gives 32, so the result stays within the voice
  // array and is never a zero divisor.
  return std::max(gf1::kMinActiveVoices, (state.active_voices_register & 0x1F) + 1);
}

void Gus::Notify(bool write, uint16_t port, uint16_t value, uint8_t width) {
  if (observer) observer({write, port, value, width});
}

uint8_t Gus::Read(uint16_t port) {
  const uint8_t value = ReadPort(static_cast<uint16_t>(port - base_));
  Notify(false, port, value, 8);
  return value;
}

void Gus::Write(uint16_t port, uint8_t value) {
  // The observer hears of a write before it takes effect, but of a read only once its value is
  // known.
  Notify(true, port, value, 8);
  WritePort(static_cast<uint16_t>(port - base_), value);
}

uint16_t Gus::Read16(uint16_t port) {
  const uint16_t offset = static_cast<uint16_t>(port - base_);
  uint16_t value;
  if (offset == gf1::kDataLowPort) {
    value = ReadRegister16();
  } else {
    // ReadPort changes no state, so the two halves may be read in either order.
    value = static_cast<uint16_t>(ReadPort(offset) |
                                  (ReadPort(static_cast<uint16_t>(offset + 1)) << 8));
  }
  Notify(false, port, value, 16);
  return value;
}

void Gus::Write16(uint16_t port, uint16_t value) {
  Notify(true, port, value, 16);
  const uint16_t offset = static_cast<uint16_t>(port - base_);
  if (offset == gf1::kDataLowPort) {
    WriteRegister16(value);
    return;
  }
  // The low byte goes first: 0x0903 written to base + 0x102 selects voice 3, then register 9.
  // Calling WritePort instead of Write keeps this a single 16-bit access for the observer.
  WritePort(offset, static_cast<uint8_t>(value));
  WritePort(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t Gus::ReadPort(uint16_t offset) {
  switch (offset) {
    case gf1::kIrqStatusPort:
      return 0;  // nothing pending: the chip's interrupts are never used
    case gf1::kMidiControlPort:
      return 0;
    case gf1::kVoiceSelectPort:
      return state.voice_select;
    case gf1::kRegisterSelectPort:
      return state.register_select;
    case gf1::kDataLowPort:
      return static_cast<uint8_t>(ReadRegister16());
    case gf1::kDataHighPort:
      return static_cast<uint8_t>(ReadRegister16() >> 8);
    case gf1::kDramDataPort:
      // The address does not advance after an access, so the program sets it again for each new
      // byte. 0x100000 wraps to byte 0.
      return dram_[state.dram_address & (gf1::kDramSize - 1)];
    default:
      return 0xFF;
  }
}

void Gus::WritePort(uint16_t offset, uint8_t value) {
  switch (offset) {
    case gf1::kMixControlPort:
      state.mix_control = value;
      break;
    case gf1::kIrqDmaLatchPort:
      state.irq_dma_latch = value;
      break;
    case gf1::kRegisterControlPort:
      state.register_control = value;
      break;
    case gf1::kVoiceSelectPort:
      state.voice_select = static_cast<uint8_t>(value & 0x1F);
      break;
    case gf1::kRegisterSelectPort:
      state.register_select = value;
      break;
    case gf1::kDataLowPort:
      // Held until the high byte arrives and not cleared by it, so a later high byte on its own
      // reuses this low byte.
      state.data_low_latch = value;
      break;
    case gf1::kDataHighPort:
      if (IsRegister16(state.register_select)) {
        WriteRegister16(static_cast<uint16_t>((value << 8) | state.data_low_latch));
      } else {
        WriteRegister8(value);
      }
      break;
    case gf1::kDramDataPort:
      dram_[state.dram_address & (gf1::kDramSize - 1)] = value;
      break;
    default:
      break;
  }
}

void Gus::WriteRegister16(uint16_t value) {
  const uint8_t reg = state.register_select;
  if (!IsRegister16(reg)) {
    WriteRegister8(static_cast<uint8_t>(value >> 8));  // 8-bit registers take the high byte
    return;
  }
  gf1::VoiceState& v = SelectedVoice();
  switch (static_cast<Reg>(reg)) {
    case Reg::Frequency:
      v.frequency = value;
      break;
    case Reg::StartHigh:
      SetHigh(v.start, value);
      break;
    case Reg::StartLow:
      SetLow(v.start, value);
      break;
    case Reg::EndHigh:
      SetHigh(v.end, value);
      break;
    case Reg::EndLow:
      SetLow(v.end, value);
      break;
    case Reg::Volume:
      // Only the 12 volume bits are kept: 0x1234 reads back as 0x1230.
      v.volume = static_cast<uint16_t>(value & 0xFFF0);
      break;
    case Reg::CurrentHigh:
      SetHigh(v.current, value);
      break;
    case Reg::CurrentLow:
      SetLow(v.current, value);
      break;
    case Reg::DramAddressLow:
      // Bits 23..16 stay, so the two halves of the address may be written in either order.
      state.dram_address = (state.dram_address & 0xFF0000u) | value;
      break;
    default:
      break;
  }
}

void Gus::WriteRegister8(uint8_t value) {
  gf1::VoiceState& v = SelectedVoice();
  switch (static_cast<Reg>(state.register_select)) {
    case Reg::VoiceControl:
      // A value with both low bits clear starts the voice from v.current at the next Render, so
      // position and loop limits belong before it.
      v.control = ControlWritten(value);
      break;
    case Reg::RampRate:
      v.ramp_rate = value;
      break;
    case Reg::RampStart:
      v.ramp_start = value;
      break;
    case Reg::RampEnd:
      v.ramp_end = value;
      break;
    case Reg::Pan:
      v.pan = static_cast<uint8_t>(value & 0x0F);
      break;
    case Reg::RampControl:
      v.ramp_control = ControlWritten(value);
      // Restarts the interval, so the first update comes a full interval after this write: with
      // ramp rate bits 7..6 = 1, on the eighth frame.
      v.ramp_counter = 0;
      break;
    case Reg::ActiveVoices:
      state.active_voices_register = value;
      break;
    case Reg::DmaControl:
      state.dma_control = value;
      break;
    case Reg::DramAddressHigh:
      state.dram_address = (state.dram_address & 0xFFFFu) | (uint32_t{value} << 16);
      break;
    case Reg::TimerControl:
      state.timer_control = value;
      break;
    case Reg::SamplingControl:
      state.sampling_control = value;
      break;
    case Reg::Reset:
      state.reset = value;
      if (!(value & gf1::kResetRun)) HoldInReset();
      break;
    default:
      break;
  }
}

uint16_t Gus::ReadRegister16() {
  const uint8_t sel = state.register_select;
  const gf1::VoiceState& v = SelectedVoice();
  auto byte = [](uint8_t b) {
    return static_cast<uint16_t>(b << 8);
  };  // 8-bit values in the high byte
  // Chip-wide registers answer to their plain number, while voice registers need kReadOffset: 0x89
  // returns the volume, 0x09 returns 0.
  if (sel < gf1::kReadOffset) {
    switch (static_cast<Reg>(sel)) {
      case Reg::DmaControl:
        return byte(state.dma_control);
      case Reg::DramAddressHigh:
        return byte(static_cast<uint8_t>(state.dram_address >> 16));
      case Reg::TimerControl:
        return byte(state.timer_control);
      case Reg::SamplingControl:
        return byte(state.sampling_control);
      case Reg::Reset:
        return byte(state.reset);
      default:
        return 0;
    }
  }
  switch (static_cast<Reg>(sel - gf1::kReadOffset)) {
    case Reg::VoiceControl:
      return byte(v.control);
    case Reg::Frequency:
      return v.frequency;
    case Reg::StartHigh:
      return gf1::AddressHigh(v.start);
    case Reg::StartLow:
      return gf1::AddressLow(v.start);
    case Reg::EndHigh:
      return gf1::AddressHigh(v.end);
    case Reg::EndLow:
      return gf1::AddressLow(v.end);
    case Reg::RampRate:
      return byte(v.ramp_rate);
    case Reg::RampStart:
      return byte(v.ramp_start);
    case Reg::RampEnd:
      return byte(v.ramp_end);
    case Reg::Volume:
      return v.volume;
    case Reg::CurrentHigh:
      // The position is where the last Render left it, or what was written since.
      return gf1::AddressHigh(v.current);
    case Reg::CurrentLow:
      return gf1::AddressLow(v.current);
    case Reg::Pan:
      return byte(v.pan);
    case Reg::RampControl:
      return byte(v.ramp_control);
    case Reg::ActiveVoices:
      // Reports the voices that really run, not the byte written: 0xC5 asks for 6, the minimum
      // makes it 14, and 0xCD is read.
      return byte(static_cast<uint8_t>(0xC0 | (ActiveVoices() - 1)));
    case Reg::IrqSource:
      return byte(0xE0);  // no voice interrupt pending
    default:
      return 0;
  }
}

// Stops every voice and returns to 14 active ones. Sample memory, the DRAM address and the
// selections survive, so samples can be loaded while the chip is held.
void Gus::HoldInReset() {
  state.voices = {};
  state.active_voices_register = 0xCD;
}

void Gus::Render(uint32_t frames, std::vector<int16_t>& out) {
  const size_t first = out.size();
  // Silence is appended first, so the early returns below still deliver the requested number of
  // frames.
  out.resize(first + 2 * size_t{frames}, 0);
  if (!(state.reset & gf1::kResetRun) || frames == 0) return;
  // RenderVoice adds to the buffer, so it must start at zero. Even 32 voices at full level and
  // full pan weight reach only about 15.7 million, well inside 32 bits.
  mix_.assign(2 * size_t{frames}, 0);
  const int active = ActiveVoices();
  for (int i = 0; i < active; ++i)
    gf1::RenderVoice(state.voices[i], dram_.data(), mix_.data(), frames);
  const bool audible =
      (state.reset & gf1::kResetDacEnable) && !(state.mix_control & gf1::kMixLineOutOff);
  // Tested after the voices have run, so their positions and ramps keep moving while the output is
  // off.
  if (!audible) return;
  // Dividing before saturating undoes the pan weights: a lone value of 3000 at pan 7 is mixed as
  // 24000 and 21000, giving 1600 left and 1400 right.
  for (size_t i = 0; i < mix_.size(); ++i) out[first + i] = Saturate(mix_[i] / gf1::kPanDivisor);
}

}  // namespace pc
