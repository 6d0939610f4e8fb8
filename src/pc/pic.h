#pragma once
// The primary 8259 interrupt controller, as far as the program uses it: IRQ 0
// (timer) and IRQ 1 (keyboard) go to vectors 8 and 9; a request is served only
// while no request of the same or higher priority is in service; the
// non-specific end of interrupt (0x20 written to port 0x20) ends the highest
// one in service.
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class StateWriter;
class StateReader;

class Pic : public PortDevice {
 public:
  struct State {
    uint8_t in_service = 0;  // bit n: IRQ n is being served
    uint8_t mask = 0;        // interrupt mask register (port 0x21)
    uint32_t eoi_count = 0;  // end-of-interrupt commands seen
  };

  static constexpr uint16_t kCommandPort = 0x20;
  static constexpr uint16_t kDataPort = 0x21;
  static constexpr uint8_t kEndOfInterrupt = 0x20;

  void Attach(PortBus& bus);
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  // True when IRQ irq may be served now: not masked, and nothing of equal or
  // higher priority (lower number) is in service.
  bool CanServe(uint8_t irq) const;
  void BeginService(uint8_t irq) { state.in_service |= static_cast<uint8_t>(1u << irq); }

  // The device's whole state, for save states.
  void Save(StateWriter& w) const;
  void Load(StateReader& r);

  State state;
};

}  // namespace pc
