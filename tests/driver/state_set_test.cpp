// The set of states a show keeps: spaced in machine time, thinned to its
// budget by doubling the spacing, and searched for the latest state before
// a moment.
#include "driver/state_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace q2 {
namespace {

std::vector<uint64_t> Times(const StateSet& set) {
  std::vector<uint64_t> times;
  for (const KeptState& s : set.States()) times.push_back(s.moment.machine_time);
  return times;
}

// Takes a state of size bytes wherever one is due, every step clocks up to end.
void Walk(StateSet& set, uint64_t step, uint64_t end, size_t size) {
  for (uint64_t t = 0; t <= end; t += step) {
    if (set.Due(t)) set.Add({t, 0.0f}, std::vector<uint8_t>(size));
  }
}

TEST(StateSet, TakesAStateEverySpacing) {
  StateSet set(1'000'000, 100);
  Walk(set, 30, 600, 10);
  EXPECT_EQ(Times(set), (std::vector<uint64_t>{0, 120, 240, 360, 480, 600}));
  EXPECT_EQ(set.Bytes(), 60u);
}

TEST(StateSet, OverTheBudgetTheSpacingDoublesAndTheFirstStays) {
  StateSet set(350, 100);  // room for three states of 100
  Walk(set, 100, 700, 100);
  // 0..200 fit; adding 300 makes the grid 200 (0, 200), 400 joins it, and
  // adding 600 makes it 400 (0, 400).
  EXPECT_EQ(Times(set), (std::vector<uint64_t>{0, 400}));
  EXPECT_EQ(set.Spacing(), 400u);
  EXPECT_LE(set.Bytes(), 350u);
  EXPECT_EQ(Times(set).front(), 0u);
  for (size_t i = 1; i < set.Count(); ++i) {
    EXPECT_GE(set.States()[i].moment.machine_time - set.States()[i - 1].moment.machine_time, 400u);
  }
}

TEST(StateSet, ALoneStateOverTheBudgetIsKept) {
  StateSet set(10, 100);
  set.Add({500, 0.0f}, std::vector<uint8_t>(50));
  EXPECT_EQ(set.Count(), 1u);
  set.Add({900, 0.0f}, std::vector<uint8_t>(50));
  EXPECT_EQ(Times(set), (std::vector<uint64_t>{500}));
}

TEST(StateSet, ARunSeekedBackTakesNoSecondStateNearOne) {
  StateSet set(1'000'000, 100);
  Walk(set, 10, 500, 1);
  EXPECT_EQ(Times(set), (std::vector<uint64_t>{0, 100, 200, 300, 400, 500}));
  // Running again from 150: nothing is due until clear of the states kept.
  for (uint64_t t = 150; t <= 450; t += 10) EXPECT_FALSE(set.Due(t)) << t;
  set.Add({300, 1.0f}, std::vector<uint8_t>(7));  // the same moment: replaced
  EXPECT_EQ(set.Count(), 6u);
  EXPECT_EQ(set.Bytes(), 5u + 7u);
}

TEST(StateSet, FindsTheLatestStateAtOrBeforeAMoment) {
  StateSet set(1'000'000, 100);
  Walk(set, 100, 300, 1);
  struct {
    uint64_t t;
    int expected;  // -1: none
  } cases[] = {{0, 0}, {99, 0}, {100, 100}, {250, 200}, {300, 300}, {1'000'000, 300}};
  for (const auto& c : cases) {
    const KeptState* s = set.AtOrBefore(c.t);
    ASSERT_NE(s, nullptr) << c.t;
    EXPECT_EQ(s->moment.machine_time, static_cast<uint64_t>(c.expected)) << c.t;
  }
  StateSet later(1'000'000, 100);
  later.Add({50, 0.0f}, {1});
  EXPECT_EQ(later.AtOrBefore(49), nullptr);
}

}  // namespace
}  // namespace q2
