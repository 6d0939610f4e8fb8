#include "pc/cpu_divide.h"

#include "pc/pc.h"

namespace pc {
namespace {

// Delivers the fault until a handler skips the instruction. A handler that
// returns without moving past it would make the processor fault forever; the
// emulation ends that as the runtime's division error instead of hanging.
DivideResult Fault(Pc& pc, uint32_t dividend, const DivideInstruction& insn) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    CpuFrame frame;
    frame.eax = dividend & 0xFFFF;
    frame.edx = dividend >> 16;
    for (size_t i = 0; i < insn.bytes.size() && i < frame.code.size(); ++i)
      frame.code[i] = insn.bytes[i];
    frame.ip = 0;
    pc.Interrupt(0, frame);
    if (frame.ip != 0) {
      return {static_cast<uint16_t>(frame.eax), static_cast<uint16_t>(frame.edx)};
    }
  }
  pc.RuntimeError(runtime_error::kDivisionByZero, runtime_error::kDivisionByZeroText);
}

}  // namespace

DivideResult Div16(Pc& pc, uint32_t dividend, uint16_t divisor, const DivideInstruction& insn) {
  if (divisor == 0 || dividend / divisor > 0xFFFF) return Fault(pc, dividend, insn);
  return {static_cast<uint16_t>(dividend / divisor), static_cast<uint16_t>(dividend % divisor)};
}

DivideResult IDiv16(Pc& pc, int32_t dividend, int16_t divisor) {
  DivideInstruction insn;
  insn.bytes = {0xF7, 0xF9};
  const int64_t q = divisor == 0 ? 0 : int64_t{dividend} / divisor;
  if (divisor == 0 || q < -32768 || q > 32767) {
    return Fault(pc, static_cast<uint32_t>(dividend), insn);
  }
  const int64_t r = int64_t{dividend} % divisor;
  return {static_cast<uint16_t>(q), static_cast<uint16_t>(r)};
}

}  // namespace pc
