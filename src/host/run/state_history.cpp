/*
 * Keeps save states and finds the one a seek can start from. Take stores a state either as the
 * start-up state or in the periodic set, and files its pass count in passes_ under its machine
 * time. Both lookups pick a state, falling back on the start-up one, and Of joins it with that
 * count.
 */
#include "host/run/state_history.h"

#include "driver/save_state.h"
#include "pc/machine_clock.h"
#include "state/intro.h"

namespace host {

StateHistory::StateHistory(size_t budget_bytes)
    : budget_(budget_bytes),
      periodic_(budget_bytes, pc::MachineClock::FromSeconds(kSpacingSeconds)) {}

bool StateHistory::Due(uint64_t t) const {
  return budget_ > 0 && periodic_.Due(t);
}

void StateHistory::Take(const q2::Intro& intro, uint64_t passes) {
  const q2::StateMoment moment{intro.pc.Now(), intro.loop.SceneClock};
  passes_[moment.machine_time] = passes;
  if (passes == 0) {
    startup_ = {moment, q2::SaveState(intro)};
    return;
  }
  periodic_.Add(moment, q2::SaveState(intro));
}

StateHistory::Found StateHistory::Of(const q2::KeptState* state) const {
  if (!state) return {};
  const auto p = passes_.find(state->moment.machine_time);
  return {state, p == passes_.end() ? 0 : p->second};
}

StateHistory::Found StateHistory::LatestBeforeScene(double t) const {
  // Scene times grow with machine time in a run without keys.
  const q2::KeptState* best = startup_.bytes.empty() ? nullptr : &startup_;
  for (const q2::KeptState& s : periodic_.States()) {
    if (!(s.moment.scene_clock < t)) break;
    best = &s;
  }
  return Of(best);
}

StateHistory::Found StateHistory::LatestBefore(uint64_t t) const {
  if (t == 0) return {};
  // AtOrBefore(t - 1) makes the limit strict: for t = 500 a state taken at 500 is passed over.
  // Zero has returned above, since 0 - 1 would wrap to the largest uint64_t.
  const q2::KeptState* s = periodic_.AtOrBefore(t - 1);
  if (!s && !startup_.bytes.empty() && startup_.moment.machine_time < t) s = &startup_;
  return Of(s);
}

}  // namespace host
