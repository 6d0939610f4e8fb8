#pragma once
// The 386's 16-bit DIV and IDIV (opcode 0xF7 /6 and /7): DX:AX divided by a
// 16-bit operand. A zero divisor or a quotient that does not fit in 16 bits
// raises the divide-error interrupt (vector 0) with the return address on the
// faulting instruction, exactly as the processor does; whatever the handler
// leaves in AX and DX is the result once it has moved the return address past
// the instruction.
#include <array>
#include <cstdint>

namespace pc {

class Pc;

struct DivideResult {
  uint16_t quotient = 0;   // AX
  uint16_t remainder = 0;  // DX
};

// The bytes of the divide instruction as the program has it, prefixes included;
// the default is DIV CX (F7 F1).
struct DivideInstruction {
  std::array<uint8_t, 8> bytes{0xF7, 0xF1};
  uint8_t length = 2;
};

DivideResult Div16(Pc& pc, uint32_t dividend, uint16_t divisor, const DivideInstruction& insn = {});
// IDIV CX (F7 F9): signed 32-by-16.
DivideResult IDiv16(Pc& pc, int32_t dividend, int16_t divisor);

}  // namespace pc
