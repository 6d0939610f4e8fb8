/*
 * Keeps a time-ordered list of save states under a byte budget. Due, Add and AtOrBefore search it
 * by machine time, so the order must hold. Add also keeps the byte total in step and lets Thin
 * widen the spacing that Due then asks for.
 */
#include "driver/state_set.h"

#include <algorithm>
#include <cstdint>

namespace q2 {
namespace {

bool Earlier(const KeptState& s, uint64_t t) {
  return s.moment.machine_time < t;
}

}  // namespace

bool StateSet::Due(uint64_t t) const {
  // next is the first state at or after t and its predecessor lies before t, so neither unsigned
  // difference below can wrap.
  const auto next = std::lower_bound(states_.begin(), states_.end(), t, Earlier);
  if (next != states_.end() && next->moment.machine_time - t < spacing_) return false;
  if (next != states_.begin() && t - std::prev(next)->moment.machine_time < spacing_) return false;
  return true;
}

void StateSet::Add(StateMoment moment, std::vector<uint8_t> bytes) {
  const auto at = std::lower_bound(states_.begin(), states_.end(), moment.machine_time, Earlier);
  bytes_ += bytes.size();
  if (at != states_.end() && at->moment.machine_time == moment.machine_time) {
    bytes_ -= at->bytes.size();
    *at = {moment, std::move(bytes)};
  } else {
    states_.insert(at, {moment, std::move(bytes)});
  }
  Thin();
}

void StateSet::Thin() {
  while (bytes_ > budget_ && states_.size() > 1) {
    spacing_ = spacing_ > UINT64_MAX / 2 ? UINT64_MAX : 2 * spacing_;
    std::vector<KeptState> kept;
    uint64_t last = 0;
    for (KeptState& s : states_) {
      // The distance is measured from the last state kept: with times 0, 10, 20, 30 and spacing
      // 20, the states at 0 and 20 stay.
      if (!kept.empty() && s.moment.machine_time - last < spacing_) {
        bytes_ -= s.bytes.size();
        continue;
      }
      last = s.moment.machine_time;
      kept.push_back(std::move(s));
    }
    states_ = std::move(kept);
  }
}

const KeptState* StateSet::AtOrBefore(uint64_t t) const {
  const auto after = std::upper_bound(
      states_.begin(), states_.end(), t,
      [](uint64_t time, const KeptState& s) { return time < s.moment.machine_time; });
  return after == states_.begin() ? nullptr : &*std::prev(after);
}

}  // namespace q2
