#pragma once
// The programmable interval timer, channel 0 (ports 0x40 and 0x43), which
// raises IRQ 0 every divisor input clocks, 1,193,182 / divisor times a second
// (divisor 0 counts as 65,536). Writing a complete divisor restarts the count
// at the present machine time (the processor's). Channels 1 and 2 are not modelled.
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Cpu;
class StateWriter;
class StateReader;

class Pit : public PortDevice {
 public:
  static constexpr uint32_t kInputHz = 1193182;
  static constexpr uint16_t kChannel0Port = 0x40;
  static constexpr uint16_t kModePort = 0x43;

  struct State {
    uint8_t mode = 0x36;   // last mode byte for channel 0 (BIOS: low/high, mode 3, binary)
    uint16_t divisor = 0;  // as programmed; 0 = 65,536
    uint8_t low_byte = 0;  // first half of a low/high write
    bool expect_high = false;
    uint64_t next_interrupt = 65536;  // machine clock time of the next IRQ 0
  };

  void Attach(PortBus& bus, Cpu& cpu);
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  // Input clocks between interrupts.
  uint32_t Period() const { return state.divisor == 0 ? 65536u : state.divisor; }
  uint64_t NextInterruptAt() const { return state.next_interrupt; }
  // The interrupt due at NextInterruptAt() has been raised: schedule the next.
  void InterruptRaised() { state.next_interrupt += Period(); }

  // The device's whole state, for save states.
  void Save(StateWriter& w) const;
  void Load(StateReader& r);

  State state;

 private:
  void LoadDivisor(uint16_t divisor);
  uint64_t Now() const;

  Cpu* cpu_ = nullptr;
};

}  // namespace pc
