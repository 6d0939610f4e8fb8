#pragma once
// The program's 32-by-16-bit division (DIV): the quotient and remainder, or
// 0x7FFF and 0 through the divide-error guard when the quotient does not fit.
// The sequencer's period arithmetic relies on that answer.
#include <cstdint>

#include "pc/cpu_divide.h"

namespace q2 {

pc::DivideResult Divide32By16(pc::Pc& pc, uint32_t dividend, uint16_t divisor);

}  // namespace q2
