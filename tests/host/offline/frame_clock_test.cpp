#include "host/frame_clock.h"

#include <gtest/gtest.h>

#include "host/render_target.h"

namespace host {
namespace {

TEST(FrameClock, FrameStartsAreExactFractionsOfTheMachineClock) {
  const struct {
    uint64_t frame;
    uint32_t fps;
    uint64_t clocks;
  } cases[] = {
      {0, 60, 0},
      {1, 60, 19886},     // 1193182 / 60 = 19886.37
      {3, 60, 59659},     // not 3 * 19886: no drift
      {60, 60, 1193182},  // one second exactly
      {70 * 3600, 70, 1193182ull * 3600},
      {1, 1, 1193182},
      {7, 1000, 8352},  // 8352.274
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameStartClock(c.frame, c.fps), c.clocks) << c.frame << " at " << c.fps;
  }
}

TEST(FrameClock, SeekLandsOnTheRowHoldingTheTime) {
  const struct {
    double t;
    uint16_t order, row;
    int32_t tick;
  } cases[] = {
      {0.0, 0, 0, 0},        {0.4, 0, 25, 150},  // 25.6 rows
      {2.2, 2, 12, 840},                         // inside the first title card
      {6.2, 6, 12, 2376},    {13.0, 13, 0, 4992},       {1.0 / 64, 0, 1, 6},
      {0.99999, 0, 63, 378}, {1000.0, 1000, 0, 384000},
  };
  for (const auto& c : cases) {
    const SeekPoint p = SeekPointFor(c.t);
    EXPECT_EQ(p.order, c.order) << c.t;
    EXPECT_EQ(p.row, c.row) << c.t;
    EXPECT_EQ(p.tick, c.tick) << c.t;
    EXPECT_LE(SceneClockOfTicks(p.tick), c.t) << "the seek never passes the asked time";
  }
}

TEST(RenderTarget, PathEndingPicksTheOutput) {
  const struct {
    const char* path;
    bool ok;
    OutputKind kind;
    VideoContainer container;
  } cases[] = {
      {"intro.mp4", true, OutputKind::kVideo, VideoContainer::kMp4},
      {"a/b/INTRO.MKV", true, OutputKind::kVideo, VideoContainer::kMkv},
      {"x.webm", true, OutputKind::kVideo, VideoContainer::kWebm},
      {"frames/", true, OutputKind::kFrameDirectory, VideoContainer::kMp4},
      {"/", true, OutputKind::kFrameDirectory, VideoContainer::kMp4},
      {"still.Png", true, OutputKind::kStill, VideoContainer::kMp4},
      {"song.wav", true, OutputKind::kWav, VideoContainer::kMp4},
      {"-rf.mp4", true, OutputKind::kVideo, VideoContainer::kMp4},
      {"frames", false, {}, {}},
      {"intro.mp4.txt", false, {}, {}},
      {".wav", false, {}, {}},
      {"dir/.png", false, {}, {}},
      {"", false, {}, {}},
  };
  for (const auto& c : cases) {
    RenderTarget target;
    ASSERT_EQ(ClassifyRenderPath(c.path, target), c.ok) << c.path;
    if (!c.ok) continue;
    EXPECT_EQ(target.kind, c.kind) << c.path;
    if (c.kind == OutputKind::kVideo) {
      EXPECT_EQ(target.container, c.container) << c.path;
    }
  }
}

}  // namespace
}  // namespace host
