#include "host/offline/progress.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace host {
namespace {

TEST(Progress, LineShowsFramesSceneTimeShareAndTimeLeft) {
  const struct {
    ProgressState state;
    const char* line;
  } cases[] = {
      {{.frames = 12, .scene_time = 3.25}, "frame 12  t 3.25"},
      // A quarter of 2..6 done in 30 s: 90 s left.
      {{.frames = 60, .scene_time = 3.0, .start_time = 2.0, .end_time = 6.0, .elapsed_seconds = 30},
       "frame 60  t 3.00   25%  1:30 left"},
      {{.frames = 1, .scene_time = 2.0, .start_time = 2.0, .end_time = 6.0, .elapsed_seconds = 1},
       "frame 1  t 2.00    0%"},
      // Past the end (the last frame may pass it): never above 100 %.
      {{.frames = 9, .scene_time = 7.0, .start_time = 2.0, .end_time = 6.0, .elapsed_seconds = 5},
       "frame 9  t 7.00  100%  0:00 left"},
      // A one-frame range has no share to show.
      {{.frames = 1, .scene_time = 6.0, .start_time = 6.0, .end_time = 6.0}, "frame 1  t 6.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatProgress(c.state), c.line);
}

TEST(Progress, SceneCostWeighsEachPatternPastTheTableByTheMean) {
  const std::vector<double> costs = {1.0, 3.0};
  const struct {
    double a, b, cost;
  } cases[] = {
      {0.0, 2.0, 4.0}, {0.5, 1.5, 2.0}, {1.5, 3.0, 3.5},  // 0.5 * 3 + 1 * the mean 2
      {2.0, 2.0, 0.0}, {2.0, 1.0, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(SceneCost(costs, c.a, c.b), c.cost) << c.a << ".." << c.b;
  }
  EXPECT_DOUBLE_EQ(SceneCost({}, 1.25, 4.0), 2.75);
}

// Until the patterns done tell a fixed part from one that follows the costs,
// half the rate so far is taken for each.
TEST(Progress, TimeLeftBeforeTheCostsCanBeFittedSplitsTheRate) {
  const std::vector<double> costs = {1.0, 3.0};
  ProgressState state{.frames = 60,
                      .scene_time = 1.0,
                      .start_time = 0.0,
                      .end_time = 2.0,
                      .elapsed_seconds = 10,
                      .pattern_costs = costs};
  // Done (2 + 1) / 2, left (2 + 3) / 2 in the mean cost's units.
  EXPECT_EQ(FormatProgress(state), "frame 60  t 1.00   50%  0:17 left");
  state.pattern_costs = {};
  EXPECT_EQ(FormatProgress(state), "frame 60  t 1.00   50%  0:10 left");
}

// Two whole-show video renders of the built-in song at the default size on
// a 15-core machine shared with other work, recorded: the seconds from the
// first frame at which each whole pattern was reached, and when the last
// frame came. The patterns took 2 to 8 seconds each where the costs say
// 18.5 to 50: a good part of the time went to what every frame costs alike.
// In the second, on a lighter load, the encoder's start made the first
// pattern take twice the time of the next.
struct Recording {
  const char* name;
  std::vector<double> boundaries;
  double end_time, last_frame_seconds;
  size_t close_from;  // the first boundary from which the estimate is close
};
const Recording kRecordings[] = {
    {"busy",
     {5.8,  10.2, 15.8,  20.9,  27.1,  33.1,  39.2,  46.1,  53.2,  61.3,  68.5,  74.8,  82.0, 88.0,
      92.7, 98.8, 105.9, 112.8, 119.7, 126.6, 131.5, 135.8, 140.7, 146.3, 152.1, 156.3, 158.8},
     27.94,
     160.9,
     1},
    {"lighter",
     {3.9,  6.0,  8.0,  10.1, 12.6, 15.2, 18.0, 21.1, 24.7, 28.0, 32.1, 35.7, 39.2, 41.2,
      43.0, 45.1, 47.6, 50.5, 53.9, 57.9, 60.4, 62.2, 64.0, 66.4, 68.4, 70.5, 72.5},
     27.98,
     74.6,
     3},
};

// The state at pattern boundary k of a render whose boundaries were reached
// at the given seconds.
ProgressState AtBoundary(std::span<const double> boundaries, size_t k, double end) {
  return {.frames = 1,
          .scene_time = double(k),
          .start_time = 0.0,
          .end_time = end,
          .elapsed_seconds = boundaries[k - 1],
          .pattern_costs = VideoRenderPatternCosts(),
          .boundary_seconds = boundaries.first(k)};
}

// Up to half way within a third of the truth, from the first pattern on the
// busy machine and from the third on the lighter one. The costs alone made
// it twice the truth at the start of the busy one and 40 % over at a
// quarter; this estimate is 31 % over after its first pattern and 8 % after
// three. The load falling towards the end puts it 13 to 25 % over later.
TEST(Progress, TimeLeftOfRecordedRendersIsCloseFromTheStart) {
  for (const Recording& r : kRecordings) {
    for (size_t k : {1, 2, 3, 5, 7, 10, 14}) {
      if (k < r.close_from) continue;
      const ProgressState state = AtBoundary(r.boundaries, k, r.end_time);
      const double truth = r.last_frame_seconds - state.elapsed_seconds;
      EXPECT_NEAR(*SecondsLeft(state) / truth, 1.0, 1.0 / 3) << r.name << " at " << k;
    }
  }
}

// Renders whose patterns take a fixed time and a share of their cost: once
// a few patterns are done the estimate has both.
TEST(Progress, TimeLeftLearnsTheFixedPartAndTheCostsShare) {
  const std::span<const double> costs = VideoRenderPatternCosts();
  const struct {
    double fixed, share;  // seconds per pattern, seconds per unit of cost
  } cases[] = {{0.0, 0.2}, {5.0, 0.1}, {6.0, 0.0}, {30.0, 1.0}};
  for (const auto& c : cases) {
    std::vector<double> boundaries;
    double seconds = 0;
    for (const double cost : costs) boundaries.push_back(seconds += c.fixed + c.share * cost);
    for (size_t k : {1, 3, 7, 14, 21, 27}) {
      const ProgressState state = AtBoundary(boundaries, k, double(costs.size()));
      const double truth = seconds - state.elapsed_seconds;
      // The first pattern alone cannot tell the two apart.
      EXPECT_NEAR(*SecondsLeft(state) / truth, 1.0, k == 1 ? 0.35 : 1e-9)
          << c.fixed << " + " << c.share << " x cost, at " << k;
    }
  }
}

TEST(Progress, ClosingLineSaysHowLongTheRenderTook) {
  EXPECT_EQ(FormatDone(108.4), "done in 1:48");
  EXPECT_EQ(FormatDone(0.2), "done in 0:00");
  EXPECT_EQ(FormatDone(3725), "done in 62:05");
}

}  // namespace
}  // namespace host
