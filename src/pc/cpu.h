#pragma once
// The processor's time. The program's work is charged here in cycles of the
// fitted processor model as it is done; machine time is the cycle count at
// the model's clock rate, in PIT input clocks. When a charge reaches the
// moment of the next event (a timer interrupt, a display refresh, a host
// alarm), the machine clock runs the events due by then, so interrupts
// arrive between charges, at the first charge that ends at or after their
// moment (their sound and their effect on the devices are still placed at
// the moment itself).
//
// Charge is the hot path: one addition and one compare.
#include <cstdint>

#include "pc/cpu_model.h"
#include "pc/machine_clock.h"

namespace pc {

class Pc;
class StateWriter;
class StateReader;

class Cpu {
 public:
  static constexpr uint64_t kClockHz = MachineClock::kHz;  // machine time unit: PIT input clocks

  void Attach(Pc& pc) { pc_ = &pc; }
  void SetModel(const CpuModel& model);
  const CpuModel& Model() const { return *model_; }

  // cycles of work are done.
  void Charge(uint64_t cycles) {
    cycles_ += cycles;
    if (cycles_ >= due_) CatchUp();
  }
  // cycles of work within a larger unit (one ray) whose end is charged: the
  // events its time reaches come with that Charge. Just the addition.
  void Add(uint64_t cycles) { cycles_ += cycles; }
  // The processor waits (a polling loop, HLT) until machine time t. The
  // events due meanwhile run at their moments; their handlers' work delays
  // the processor only where it reaches past t.
  void IdleUntil(uint64_t t);
  // An event's moment has changed (the timer reprogrammed, an alarm set):
  // the next charge looks again.
  void Reschedule() { due_ = 0; }
  // The clock was run to t without the processor: it has been idle until
  // then (events at t itself come with the next charge).
  void CatchUpWith(uint64_t t);

  uint64_t Cycles() const { return cycles_; }

  // The cycle count and the next event's; the model is the machine's own
  // (a state for another model is refused).
  void Save(StateWriter& w) const;
  void Load(StateReader& r);

  // Machine time: the PIT clocks that the cycles so far have taken, rounded
  // down.
  uint64_t Now() const { return ClocksAt(cycles_); }
  uint64_t ClocksAt(uint64_t cycles) const {
    return cycles / hz_ * kClockHz + cycles % hz_ * kClockHz / hz_;
  }
  // The first cycle count whose machine time is t or later.
  uint64_t CyclesAt(uint64_t t) const {
    return t / kClockHz * hz_ + (t % kClockHz * hz_ + kClockHz - 1) / kClockHz;
  }

 private:
  void CatchUp();

  Pc* pc_ = nullptr;
  const CpuModel* model_ = &DefaultCpuModel();
  uint64_t hz_ = DefaultCpuModel().clock_hz;
  uint64_t cycles_ = 0;
  uint64_t due_ = 0;  // cycle count of the next event's moment
};

}  // namespace pc
