#include "state/guarded_divide.h"

#include "state/intro.h"

namespace q2 {

pc::DivideResult Divide32By16(Intro& intro, uint32_t dividend, uint16_t divisor) {
  return pc::Div16(intro.pc, dividend, divisor);
}

}  // namespace q2
