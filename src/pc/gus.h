#pragma once
// A GF1-style wavetable chip on the ports of a configurable base: 1 MiB of
// 8-bit sample memory reached through an address register pair and a data
// port, 32 voices of which the active-voice register enables 14 or more, and
// 16-bit stereo output at 617,400 / active voices Hz.
//
// Register access: the voice number goes to base + 0x102, the register number
// to base + 0x103, then a 16-bit value to base + 0x104 or a byte to
// base + 0x105; a read selects the number + 0x80 and reads base + 0x105 (or a
// 16-bit read of base + 0x104). A byte written to base + 0x104 is latched and
// completes a 16-bit register with the byte that follows at base + 0x105.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/gus_registers.h"
#include "pc/gus_voice.h"
#include "pc/port_bus.h"

namespace pc {

class StateWriter;
class StateReader;

// One access to the chip's ports, as the observer sees it.
struct GusPortAccess {
  bool write = false;
  uint16_t port = 0;
  uint16_t value = 0;
  uint8_t width = 8;  // 8 or 16
};

class Gus : public PortDevice {
 public:
  struct State {
    std::array<gf1::VoiceState, gf1::kVoiceCount> voices{};
    uint8_t voice_select = 0;
    uint8_t register_select = 0;
    uint8_t data_low_latch = 0;
    uint32_t dram_address = 0;  // bits 23..0 as written; bits 19..0 reach the memory
    uint8_t active_voices_register = 0xCD;
    uint8_t reset = 0;  // power-on: held in reset
    uint8_t dma_control = 0, timer_control = 0, sampling_control = 0;
    uint8_t mix_control = gf1::kMixLineInOff | gf1::kMixLineOutOff;
    uint8_t irq_dma_latch = 0, register_control = 0;
  };

  Gus() : dram_(gf1::kDramSize, 0) {}

  void Attach(PortBus& bus, uint16_t base);
  bool Attached() const { return attached_; }
  uint16_t Base() const { return base_; }

  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;
  uint16_t Read16(uint16_t port) override;
  void Write16(uint16_t port, uint16_t value) override;

  // Voices that run: the register's low five bits + 1, at least 14.
  int ActiveVoices() const;
  // Output frames per second is kRateNumerator / ActiveVoices(); 44,100 with 14.
  uint32_t OutputRateHz() const {
    return gf1::kRateNumerator / static_cast<uint32_t>(ActiveVoices());
  }
  // Renders frames of output and appends them (L, R interleaved) to out.
  // Mixing saturates at the 16-bit limits.
  void Render(uint32_t frames, std::vector<int16_t>& out);

  uint8_t* Dram() { return dram_.data(); }
  const uint8_t* Dram() const { return dram_.data(); }

  // The registers, every voice and the whole sample memory; where the chip
  // sits is the machine's configuration (a state for another is refused).
  void Save(StateWriter& w) const;
  void Load(StateReader& r);

  State state;
  // Sees every port access in order (tracing); empty by default.
  std::function<void(const GusPortAccess&)> observer;

 private:
  uint8_t ReadPort(uint16_t offset);
  void WritePort(uint16_t offset, uint8_t value);
  void WriteRegister16(uint16_t value);
  void WriteRegister8(uint8_t value);
  uint16_t ReadRegister16();
  gf1::VoiceState& SelectedVoice() { return state.voices[state.voice_select & 0x1F]; }
  void Notify(bool write, uint16_t port, uint16_t value, uint8_t width);
  void HoldInReset();

  std::vector<uint8_t> dram_;
  std::vector<int32_t> mix_;
  uint16_t base_ = 0;
  bool attached_ = false;
};

}  // namespace pc
