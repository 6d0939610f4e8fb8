#pragma once
// Records the sound chip's port accesses in order, with the interrupt flag as
// it was at each, and finds register writes in the record.
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/pc.h"

namespace q2::testing {

struct LoggedAccess {
  pc::GusPortAccess access;
  bool interrupts_enabled = true;
};

// A register write reconstructed from the log: voice and register selected at
// the time, the value, and the index of its data access.
struct RegisterWrite {
  uint8_t voice = 0;
  uint8_t reg = 0;
  uint16_t value = 0;
  size_t index = 0;
};

class PortLog {
 public:
  explicit PortLog(pc::Pc& machine) : pc_(machine) {
    pc_.gus.observer = [this](const pc::GusPortAccess& a) {
      log.push_back({a, pc_.InterruptsEnabled()});
    };
  }
  ~PortLog() { pc_.gus.observer = nullptr; }

  void Clear() { log.clear(); }

  // Every write to data low (16-bit) or data high (8-bit) as a register write.
  std::vector<RegisterWrite> Writes() const {
    std::vector<RegisterWrite> out;
    const uint16_t base = pc_.gus.Base();
    uint8_t voice = 0, reg = 0;
    for (size_t i = 0; i < log.size(); ++i) {
      const pc::GusPortAccess& a = log[i].access;
      if (!a.write) continue;
      const uint16_t off = static_cast<uint16_t>(a.port - base);
      if (off == 0x102) voice = static_cast<uint8_t>(a.value);
      if (off == 0x103) reg = static_cast<uint8_t>(a.value);
      if ((off == 0x104 && a.width == 16) || off == 0x105) out.push_back({voice, reg, a.value, i});
    }
    return out;
  }
  // Register writes of one register (any voice).
  std::vector<RegisterWrite> WritesOf(uint8_t reg) const {
    std::vector<RegisterWrite> out;
    for (const RegisterWrite& w : Writes()) {
      if (w.reg == reg) out.push_back(w);
    }
    return out;
  }
  // The (reg, value) sequence of register writes.
  std::vector<std::pair<uint8_t, uint16_t>> Sequence() const {
    std::vector<std::pair<uint8_t, uint16_t>> out;
    for (const RegisterWrite& w : Writes()) out.emplace_back(w.reg, w.value);
    return out;
  }

  std::vector<LoggedAccess> log;

 private:
  pc::Pc& pc_;
};

}  // namespace q2::testing
