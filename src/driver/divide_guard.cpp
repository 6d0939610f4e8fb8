#include "driver/divide_guard.h"

#include "state/intro.h"

namespace q2 {
namespace {

bool IsGuardPrefix(uint8_t b) {
  switch (b) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:  // ES, CS, SS, DS overrides
    case 0x64:
    case 0x65:  // FS, GS
    case 0x66:  // operand size
      return true;
    default:
      return false;
  }
}

}  // namespace

int DivideInstructionLength(uint8_t modrm) {
  const int mod = modrm >> 6;
  int length = 2;
  if (mod == 2) length += 2;
  if (mod == 1) length += 1;
  if ((modrm & 0xC7) == 6) length += 2;  // mod 0, r/m 6: direct 16-bit address
  return length;
}

void DivideGuard(void* context, pc::CpuFrame& frame) {
  Intro& intro = *static_cast<Intro*>(context);
  size_t p = frame.ip;
  while (p < frame.code.size() && IsGuardPrefix(frame.code[p])) ++p;
  if (p + 1 < frame.code.size() && frame.code[p] == 0xF7) {
    frame.ip = static_cast<uint16_t>(p + DivideInstructionLength(frame.code[p + 1]));
    // Only the 16-bit halves: with an operand-size prefix the upper halves stay.
    frame.eax = (frame.eax & 0xFFFF0000u) | 0x7FFFu;
    frame.edx = frame.edx & 0xFFFF0000u;
    return;
  }
  // Not ours: on to the previous handler, as an interrupt.
  const pc::InterruptVector previous = intro.divide_guard.PreviousDivideVector;
  if (previous.handler) previous.handler(previous.context, frame);
}

void InstallDivideGuard(Intro& intro) {
  intro.divide_guard.PreviousDivideVector = intro.pc.GetVector(0);
  intro.pc.SetVector(0, {&DivideGuard, &intro});
}

void RemoveDivideGuard(Intro& intro) {
  intro.pc.SetVector(0, intro.divide_guard.PreviousDivideVector);
}

}  // namespace q2
