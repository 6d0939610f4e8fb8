/*
 * Keeps one in-service bit per IRQ: BeginService sets it, an end of interrupt clears the
 * lowest-numbered one set, and CanServe weighs a request against those left.
 */
#include "pc/pic.h"

namespace pc {

void Pic::Attach(PortBus& bus) {
  bus.Claim(kCommandPort, 2, this);
}

uint8_t Pic::Read(uint16_t port) {
  return port == kDataPort ? state.mask : state.in_service;
}

void Pic::Write(uint16_t port, uint8_t value) {
  if (port == kDataPort) {
    state.mask = value;
    return;
  }
  if (value != kEndOfInterrupt) return;  // other OCW2/ICW commands are not modelled
  ++state.eoi_count;
  for (int irq = 0; irq < 8; ++irq) {
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    if (state.in_service & bit) {
      state.in_service = static_cast<uint8_t>(state.in_service & ~bit);
      break;
    }
  }
}

bool Pic::CanServe(uint8_t irq) const {
  if (state.mask & (1u << irq)) return false;
  // For irq 1 this is 0b11: IRQ 0 or 1 in service holds it back, IRQ 3 does not.
  const unsigned higher_or_equal = (1u << (irq + 1)) - 1;
  return (state.in_service & higher_or_equal) == 0;
}

}  // namespace pc
