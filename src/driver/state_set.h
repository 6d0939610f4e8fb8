#pragma once
// The save states taken as a show runs, one every so often of machine time,
// kept within a budget of bytes: when a new state would go over it, the
// spacing doubles and every state off the wider grid goes (the first one
// always stays), so the set covers the whole show ever more coarsely
// instead of losing its end or its start.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/save_state.h"

namespace q2 {

struct KeptState {
  StateMoment moment;
  std::vector<uint8_t> bytes;
};

class StateSet {
 public:
  // The budgets the show's whole set is measured against: the native
  // program's and the page's (whose memory is the browser's).
  static constexpr size_t kNativeBudget = 64u << 20;
  static constexpr size_t kPageBudget = 32u << 20;

  StateSet(size_t budget_bytes, uint64_t spacing_clocks)
      : budget_(budget_bytes), spacing_(spacing_clocks ? spacing_clocks : 1) {}

  // A state is due at machine time t when none is kept within one spacing
  // of it (either side: a run seeked back takes no second state where one is).
  bool Due(uint64_t t) const;
  // Keeps a state (in time order; one at the same machine time is replaced),
  // then thins the set to the budget (a lone state over it stays).
  void Add(StateMoment moment, std::vector<uint8_t> bytes);
  // The latest state taken at or before machine time t; nullptr if none.
  const KeptState* AtOrBefore(uint64_t t) const;

  size_t Bytes() const { return bytes_; }
  size_t Count() const { return states_.size(); }
  uint64_t Spacing() const { return spacing_; }
  const std::vector<KeptState>& States() const { return states_; }

 private:
  void Thin();

  size_t budget_;
  uint64_t spacing_;
  size_t bytes_ = 0;
  std::vector<KeptState> states_;  // by machine time
};

}  // namespace q2
