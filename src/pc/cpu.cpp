#include "pc/cpu.h"

#include <algorithm>

#include "pc/pc.h"

namespace pc {

void Cpu::SetModel(const CpuModel& model) {
  // Keep the machine time; the cycle count restarts at the new rate.
  const uint64_t now = Now();
  model_ = &model;
  hz_ = model.clock_hz;
  cycles_ = CyclesAt(now);
  Reschedule();
}

void Cpu::CatchUp() {
  if (!pc_ || pc_->clock.Dispatching()) return;  // counted; the running dispatch looks again
  do {
    pc_->clock.RunEventsThrough(*pc_, Now());
    due_ = CyclesAt(pc_->clock.NextEventAt(*pc_));
  } while (cycles_ >= due_);  // handlers' own work may have reached the next event
}

// Idle time absorbs the handlers of the events that fall inside it: each
// runs from its own moment, so only handler work reaching past t delays the
// processor.
void Cpu::IdleUntil(uint64_t t) {
  if (pc_ && !pc_->clock.Dispatching()) {
    for (uint64_t next = pc_->clock.NextEventAt(*pc_); next < t && Now() < t;
         next = pc_->clock.NextEventAt(*pc_)) {
      cycles_ = std::max(cycles_, CyclesAt(next));
      CatchUp();
    }
  }
  cycles_ = std::max(cycles_, CyclesAt(t));
  if (cycles_ >= due_) CatchUp();
}

void Cpu::CatchUpWith(uint64_t t) {
  cycles_ = std::max(cycles_, CyclesAt(t));
  Reschedule();
}

}  // namespace pc
