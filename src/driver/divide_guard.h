#pragma once
// The divide-error interrupt (INT 0): a 16-bit DIV or IDIV that overflows or
// divides by zero resumes after the instruction with AX = 0x7FFF, DX = 0.
// Anything else goes on to the handler that was there before.
#include <cstdint>

#include "pc/cpu_frame.h"

namespace q2 {

struct Intro;

void DivideGuard(void* context, pc::CpuFrame& frame);
void InstallDivideGuard(Intro& intro);
void RemoveDivideGuard(Intro& intro);

// Length of the divide instruction at code[p] given its ModRM byte.
int DivideInstructionLength(uint8_t modrm);

}  // namespace q2
