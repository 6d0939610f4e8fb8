#pragma once
// The processors the machine can be fitted with: each a clock rate and the
// cycles it takes for the classes of instructions the program is made of.
// Figures are the documented timings of each processor (x87 instructions
// with their operand in a register or in memory as single precision, integer
// instructions with operands in registers or the cache); where a manual gives
// a range the typical case is taken. Video memory writes and port accesses
// are bus cycles as the processor sees them: the graphics card's bus (ISA,
// VL-Bus, PCI) and the ISA bus of the sound card and the timer.
#include <cstdint>
#include <span>
#include <string_view>

namespace pc {

struct InstructionTimings {
  // x87: FADD/FSUB, FMUL, FDIV, FSQRT, FCOS, FLD m32/ST(i), FST m32, a
  // compare with its status moved to the flags (FCOM, FSTSW AX, SAHF), a
  // truncating store to an integer with its two control-word loads
  // (FLDCW, FISTP, FLDCW), FILD.
  uint16_t fadd, fmul, fdiv, fsqrt, fcos, fld, fst, fcom, fist, fild;
  // Integer: a register operation (ADD, MOV, SHL, XOR, ...), a load from and
  // a store to memory in the cache, IMUL (16-bit), IDIV (32 by 16), a
  // conditional branch (taken and not taken on average).
  uint16_t alu, load, store, imul, idiv, branch;
  // One 32-bit write into the video window at 0xA000 and one IN or OUT of an
  // ISA device, in processor cycles.
  uint16_t video_write, port_access;
};

struct CpuModel {
  std::string_view name;   // as --cpu takes it
  std::string_view title;  // the processor and its graphics bus
  uint64_t clock_hz;
  InstructionTimings timings;
  std::string_view source;  // where the figures come from
};

// Every model, the default first.
std::span<const CpuModel> CpuModels();
const CpuModel& DefaultCpuModel();
// nullptr when no model has that name.
const CpuModel* FindCpuModel(std::string_view name);

}  // namespace pc
