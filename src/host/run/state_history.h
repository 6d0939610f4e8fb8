#pragma once
// The save states a run keeps for its seeks: the one after start-up always,
// and, when asked, one at a pass boundary every so often of machine time,
// packed and kept within a byte budget (the set thins itself by doubling its
// spacing). Only states of a run that could have come from the start without
// a key are kept: a seek restores one and runs on, so a state of a run the
// viewer paused or jumped would give another picture than the whole run's.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "driver/state_set.h"

namespace q2 {
struct Intro;
}

namespace host {

class StateHistory {
 public:
  // Every two seconds of machine time: a seek back then fast-forwards at
  // most that far, and the whole show's set stays well within either budget.
  static constexpr double kSpacingSeconds = 2.0;

  // budget_bytes 0: the start-up state alone.
  explicit StateHistory(size_t budget_bytes);

  // Whether a state is due at machine time t (never without a budget).
  bool Due(uint64_t t) const;
  // Keeps the state of intro now, after `passes` passes of the main loop.
  void Take(const q2::Intro& intro, uint64_t passes);

  struct Found {
    const q2::KeptState* state = nullptr;
    uint64_t passes = 0;
  };
  // The latest kept state whose picture shows a scene time before t (the
  // start-up state shows none, so it is before every t).
  Found LatestBeforeScene(double t) const;
  // The latest kept state taken before machine time t.
  Found LatestBefore(uint64_t t) const;

  size_t Bytes() const { return periodic_.Bytes() + startup_.bytes.size(); }
  size_t Count() const { return periodic_.Count() + (startup_.bytes.empty() ? 0 : 1); }

 private:
  Found Of(const q2::KeptState* state) const;

  size_t budget_;
  q2::KeptState startup_;
  q2::StateSet periodic_;
  std::map<uint64_t, uint64_t> passes_;  // by machine time, of every state taken
};

}  // namespace host
