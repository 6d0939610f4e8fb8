#pragma once
// A GF1-style wavetable chip on the ports of a configurable base.
// (Filled in with the sound work.)
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Gus : public PortDevice {
 public:
  void Attach(PortBus&, uint16_t) {}
  uint8_t Read(uint16_t) override { return 0xFF; }
  void Write(uint16_t, uint8_t) override {}
};

}  // namespace pc
