/*
 * Connects one chip to a port bus, brings it out of reset and drives it as a program would.
 * Register helpers first write the voice number to base + 0x102 and the register number to base +
 * 0x103, then move the data through base + 0x104 or 0x105. That selection is state inside the
 * chip, so the helpers set it anew before the data. Sample memory is reached through two address
 * registers and port base + 0x107. Rendering bypasses the bus and calls the chip directly.
 */
#pragma once
// A lone GF1-style chip on a bus, with helpers that speak its register
// protocol, for the chip's own tests.
#include <cstdint>
#include <vector>

#include "pc/gus.h"
#include "pc/port_bus.h"

namespace pc::testing {

struct ChipOnBus {
  static constexpr uint16_t kBase = 0x220;
  PortBus bus;
  Gus gus;

  ChipOnBus() {
    // Attaching comes first, because the writes below reach the chip only through the bus.
    gus.Attach(bus, kBase);
    SetReg8(0, gf1::Reg::Reset, gf1::kResetRun | gf1::kResetDacEnable);
    bus.Out8(kBase, gf1::kMixLineInOff | gf1::kMixLatchEnable);  // line out on
  }
  void Select(int voice, gf1::Reg reg) {
    bus.Out8(kBase + 0x102, static_cast<uint8_t>(voice));
    bus.Out8(kBase + 0x103, static_cast<uint8_t>(reg));
  }
  void SetReg16(int voice, gf1::Reg reg, uint16_t value) {
    Select(voice, reg);
    bus.Out16(kBase + 0x104, value);
  }
  void SetReg8(int voice, gf1::Reg reg, uint8_t value) {
    Select(voice, reg);
    bus.Out8(kBase + 0x105, value);
  }
  uint8_t GetReg8(int voice, gf1::Reg reg) {
    bus.Out8(kBase + 0x102, static_cast<uint8_t>(voice));
    // Bit 7 of the register number selects reading: voice control, written as 0x00, is read as
    // 0x80.
    bus.Out8(kBase + 0x103, static_cast<uint8_t>(static_cast<uint8_t>(reg) | 0x80));
    return bus.In8(kBase + 0x105);
  }
  uint16_t GetReg16(int voice, gf1::Reg reg) {
    bus.Out8(kBase + 0x102, static_cast<uint8_t>(voice));
    bus.Out8(kBase + 0x103, static_cast<uint8_t>(static_cast<uint8_t>(reg) | 0x80));
    return bus.In16(kBase + 0x104);
  }
  // Address in whole samples written as a high/low register pair.
  void SetAddress(int voice, gf1::Reg high, uint32_t address) {
    // The high register takes the upper 13 of the 20 address bits and the low one the other 7,
    // shifted above the 9 fraction bits. 0x12345 becomes 0x246 and 0x8A00.
    SetReg16(voice, high, static_cast<uint16_t>((address >> 7) & 0x1FFF));
    SetReg16(voice, static_cast<gf1::Reg>(static_cast<uint8_t>(high) + 1),
             static_cast<uint16_t>((address & 0x7F) << 9));
  }
  // Position in 1/512 sample (20.9 fixed point) read back from a pair.
  uint32_t GetPosition512(int voice, gf1::Reg high) {
    const uint32_t h = GetReg16(voice, high) & 0x1FFF;
    const uint32_t l = GetReg16(voice, static_cast<gf1::Reg>(static_cast<uint8_t>(high) + 1));
    // 0x246 and 0x8A00 join to 0x2468A00, which is 0x12345 << 9.
    return (h << 16) | l;
  }
  void Poke(uint32_t address, uint8_t value) {
    Select(0, gf1::Reg::DramAddressLow);
    bus.Out16(kBase + 0x104, static_cast<uint16_t>(address));
    Select(0, gf1::Reg::DramAddressHigh);
    bus.Out8(kBase + 0x105, static_cast<uint8_t>(address >> 16));
    bus.Out8(kBase + 0x107, value);
  }
  uint8_t Peek(uint32_t address) {
    Select(0, gf1::Reg::DramAddressLow);
    bus.Out16(kBase + 0x104, static_cast<uint16_t>(address));
    Select(0, gf1::Reg::DramAddressHigh);
    bus.Out8(kBase + 0x105, static_cast<uint8_t>(address >> 16));
    return bus.In8(kBase + 0x107);
  }
  // Starts voice v on [start, end] with the given control, frequency, volume and pan.
  void Play(int v, uint32_t current, uint32_t start, uint32_t end, uint8_t control, uint16_t fc,
            uint16_t volume, uint8_t pan) {
    // The voice stays stopped while its registers are written; the control write at the end sets
    // it going with everything in place.
    SetReg8(v, gf1::Reg::VoiceControl, gf1::kStopRequest);
    SetAddress(v, gf1::Reg::CurrentHigh, current);
    SetAddress(v, gf1::Reg::StartHigh, start);
    SetAddress(v, gf1::Reg::EndHigh, end);
    SetReg16(v, gf1::Reg::Frequency, fc);
    // A ramp left running would move the volume written next.
    SetReg8(v, gf1::Reg::RampControl, gf1::kStopRequest);
    SetReg16(v, gf1::Reg::Volume, volume);
    SetReg8(v, gf1::Reg::Pan, pan);
    SetReg8(v, gf1::Reg::VoiceControl, control);
  }
  std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out;
    gus.Render(frames, out);
    return out;
  }
};

}  // namespace pc::testing
