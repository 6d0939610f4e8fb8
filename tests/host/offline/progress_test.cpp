#include "host/offline/progress.h"

#include <gtest/gtest.h>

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

// Half the scene time done at a third of the cost: twice as long again.
TEST(Progress, TimeLeftFollowsThePatternCosts) {
  const std::vector<double> costs = {1.0, 3.0};
  ProgressState state{.frames = 60,
                      .scene_time = 1.0,
                      .start_time = 0.0,
                      .end_time = 2.0,
                      .elapsed_seconds = 10,
                      .pattern_costs = costs};
  EXPECT_EQ(FormatProgress(state), "frame 60  t 1.00   50%  0:30 left");
  state.pattern_costs = {};
  EXPECT_EQ(FormatProgress(state), "frame 60  t 1.00   50%  0:10 left");
}

}  // namespace
}  // namespace host
