#pragma once
// What an interrupt handler sees of the interrupted code: the registers the
// program's handlers read or change, and the code bytes at the return address.
#include <array>
#include <cstdint>

namespace pc {

struct CpuFrame {
  uint32_t eax = 0;
  uint32_t edx = 0;
  // Instruction bytes around the interrupted code; ip is the return address as
  // an index into them. A fault handler that skips an instruction moves ip.
  std::array<uint8_t, 16> code{};
  uint16_t ip = 0;
};

// An interrupt vector: the handler and the object it works on. Comparable, so a
// program can check that it put back exactly the vector it found.
using InterruptHandler = void (*)(void* context, CpuFrame& frame);
struct InterruptVector {
  InterruptHandler handler = nullptr;
  void* context = nullptr;
  friend bool operator==(const InterruptVector&, const InterruptVector&) = default;
};

}  // namespace pc
