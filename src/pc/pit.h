#pragma once
// The programmable interval timer, channel 0 (ports 0x40 and 0x43), which
// raises IRQ 0 at 1,193,182 / divisor Hz. (Filled in with the sound work.)
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Pit : public PortDevice {
 public:
  static constexpr uint32_t kInputHz = 1193182;
  void Attach(PortBus& bus) { bus.Claim(0x40, 4, this); }
  uint8_t Read(uint16_t) override { return 0; }
  void Write(uint16_t, uint8_t) override {}
};

}  // namespace pc
