#pragma once
// What the divide-error guard keeps while installed: the vector it replaced.
#include "pc/cpu_frame.h"

namespace q2 {

struct DivideGuardState {
  pc::InterruptVector PreviousDivideVector{};
};

}  // namespace q2
