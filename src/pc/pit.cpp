/*
 * Turns port writes into a divisor and the machine time of the next interrupt, and works the count
 * out from that time when read instead of ticking a counter. Until Attach supplies the processor,
 * time reads as 0.
 */
#include "pc/pit.h"

#include "pc/cpu.h"

namespace pc {

void Pit::Attach(PortBus& bus, Cpu& cpu) {
  cpu_ = &cpu;
  bus.Claim(kChannel0Port, 4, this);
}

uint64_t Pit::Now() const {
  return cpu_ ? cpu_->Now() : 0;
}

uint8_t Pit::Read(uint16_t port) {
  if (port != kChannel0Port) return 0xFF;
  // The count still to go, low byte then high byte.
  const uint64_t now = Now();
  const uint32_t left =
      state.next_interrupt > now ? static_cast<uint32_t>(state.next_interrupt - now) : 0;
  // Reads and writes share this toggle, and a mode write resets it to the low byte. A full count
  // of 65,536 reads as 0, 0.
  const bool high = state.expect_high;
  state.expect_high = !state.expect_high;
  return static_cast<uint8_t>(high ? left >> 8 : left);
}

void Pit::Write(uint16_t port, uint8_t value) {
  if (port == kModePort) {
    if ((value >> 6) != 0) return;    // other channels
    if ((value & 0x30) == 0) return;  // counter latch command
    state.mode = value;
    state.expect_high = false;
    return;
  }
  if (port != kChannel0Port) return;
  switch ((state.mode >> 4) & 3) {
    case 1:
      LoadDivisor(value);
      break;  // low byte only
    case 2:
      LoadDivisor(static_cast<uint16_t>(value << 8));
      break;  // high byte only
    default:
      if (!state.expect_high) {
        state.low_byte = value;
        state.expect_high = true;
      } else {
        state.expect_high = false;
        // 0xA9 then 0x04 gives 0x04A9 = 1,193, about 1,000 interrupts a second.
        LoadDivisor(static_cast<uint16_t>(state.low_byte | (value << 8)));
      }
  }
}

void Pit::LoadDivisor(uint16_t divisor) {
  state.divisor = divisor;
  state.next_interrupt = Now() + Period();
  if (cpu_) cpu_->Reschedule();
}

}  // namespace pc
