#pragma once
// The keyboard controller's data side: scan code set 1 bytes pushed in by the
// host wait in a queue; each is latched into the data port 0x60 when IRQ 1 is
// raised for it, and stays readable there until the next one is latched.
#include <cstdint>
#include <deque>

#include "pc/port_bus.h"

namespace pc {

class StateWriter;
class StateReader;

class KeyboardController : public PortDevice {
 public:
  static constexpr uint16_t kDataPort = 0x60;
  static constexpr uint8_t kIrq = 1;

  void Attach(PortBus& bus) { bus.Claim(kDataPort, 1, this); }
  uint8_t Read(uint16_t) override { return data_; }
  void Write(uint16_t, uint8_t) override {}  // keyboard commands are not modelled

  void Push(uint8_t code) { queue_.push_back(code); }
  bool HasPending() const { return !queue_.empty(); }
  void LatchNext() {
    data_ = queue_.front();
    queue_.pop_front();
  }

  // The queue and the latched byte.
  void Save(StateWriter& w) const;
  void Load(StateReader& r);

 private:
  std::deque<uint8_t> queue_;
  uint8_t data_ = 0;
};

}  // namespace pc
