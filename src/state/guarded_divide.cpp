/*
 * Passes the division and its machine straight to pc::Div16.
 */
#include "state/guarded_divide.h"

namespace q2 {

pc::DivideResult Divide32By16(pc::Pc& pc, uint32_t dividend, uint16_t divisor) {
  return pc::Div16(pc, dividend, divisor);
}

}  // namespace q2
