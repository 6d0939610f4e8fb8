#include "pc/machine_clock.h"

#include "pc/pc.h"

namespace pc {

// Placeholder until the timer and the chip land: time passes, nothing happens.
void MachineClock::AdvanceTo(Pc&, uint64_t t) {
  if (t > now_) now_ = t;
}

}  // namespace pc
