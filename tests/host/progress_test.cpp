#include "host/progress.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace host
