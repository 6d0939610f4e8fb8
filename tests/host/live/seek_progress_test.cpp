// A long seek in the window: when its progress shows and how it is drawn,
// and, under an X server of the test's own, that the window shows it while
// the machine runs ahead, still lands on the exact moment, and ends the
// program cleanly when closed (or Escape is pressed) meanwhile.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/live/live_frontend.h"
#include "host/live/overlay_canvas.h"
#include "host/live/seek_progress_show.h"
#include "host/live/viewer_overlay.h"
#include "host/run/run_core.h"
#include "music/module_loader.h"
#include "state/intro.h"
#include "state/module_image.h"
#include "support/run_process.h"
#include "window_suite.h"
#include "x11_client.h"

namespace host {
namespace {

// Host times after a seek began at 10 s: nothing in the first half second,
// then at most every 50 ms.
TEST(SeekProgressShow, ShowsAfterHalfASecondThenEveryFiftyMilliseconds) {
  SeekProgressShow show(10.0);
  const struct {
    double now;
    bool due;
  } cases[] = {
      {10.0, false},  {10.3, false},   {10.49, false}, {10.5, true},
      {10.52, false}, {10.549, false}, {10.55, true},  {10.56, false},
      {11.4, true},   {11.41, false},  {11.46, true},
  };
  EXPECT_FALSE(show.Shown());
  for (const auto& c : cases) EXPECT_EQ(show.Due(c.now), c.due) << "at " << c.now;
  EXPECT_TRUE(show.Shown());

  SeekProgressShow quick(10.0);
  for (const double now : {10.0, 10.1, 10.2, 10.45}) EXPECT_FALSE(quick.Due(now)) << now;
  EXPECT_FALSE(quick.Shown()) << "a seek back (a restore) shows nothing of itself";

  SeekProgressShow at_once(10.0, 0.0);
  EXPECT_TRUE(at_once.Due(10.0));
}

TEST(SeekProgressShow, TextSaysTheWholePercentDone) {
  const struct {
    double share;
    const char* text;
  } cases[] = {
      {0.0, "seeking 0 %"},    {0.004, "seeking 0 %"}, {0.42, "seeking 42 %"},
      {0.999, "seeking 99 %"}, {1.0, "seeking 100 %"}, {-0.5, "seeking 0 %"},
      {7.0, "seeking 100 %"},
  };
  for (const auto& c : cases) EXPECT_EQ(SeekProgressText(c.share), c.text) << c.share;
}

// The box in the middle holds the text and a bar whose light part is the
// share done; nothing is drawn outside the box.
TEST(SeekProgressShow, BarFillsToTheShareDoneInsideItsBox) {
  for (const double share : {0.0, 0.25, 0.6, 1.0}) {
    OverlayCanvas canvas;
    canvas.Reset(400, 300);
    const ViewRect box = DrawSeekProgress(canvas, share);
    EXPECT_GT(box.x, 100);
    EXPECT_LT(box.x + box.width, 300);
    EXPECT_LT(box.y, 150);
    EXPECT_GT(box.y + box.height, 150);
    // The bar's row: its light and grey pixels.
    const int row = box.y + box.height - 4 - 2;
    int light = 0, grey = 0, outside = 0;
    for (int x = 0; x < canvas.Width(); ++x) {
      light += canvas.At(x, row) == Argb(0xFF, 0xE0, 0xE0, 0xE0);
      grey += canvas.At(x, row) == Argb(0xFF, 0x50, 0x50, 0x50);
    }
    for (int y = 0; y < canvas.Height(); ++y) {
      for (int x = 0; x < canvas.Width(); ++x) outside += !box.Contains(x, y) && canvas.At(x, y);
    }
    const int width = light + grey;
    EXPECT_GE(width, 120) << share;
    EXPECT_EQ(light, static_cast<int>(share * width)) << share;
    EXPECT_EQ(outside, 0) << share;
  }
}

// While a seek shows its progress, the timeline stays and a message waits.
TEST(SeekProgressShow, OverlayShowsTheProgressAndTheTimelineInsteadOfTheMessage) {
  ViewerOverlay overlay;
  overlay.Say("volume 70 %", 0);
  overlay.SetSeekProgress(0.5);
  EXPECT_TRUE(overlay.TimelineShown(1000));
  EXPECT_TRUE(overlay.Showing(1000));
  OverlayCanvas with_progress, alone;
  with_progress.Reset(400, 300);
  alone.Reset(400, 300);
  overlay.Draw(with_progress, {.length = 26}, 1);
  DrawSeekProgress(alone, 0.5);
  DrawTimeline(alone, {.length = 26});
  EXPECT_EQ(with_progress.Pixels(), alone.Pixels()) << "the message was drawn too";
  overlay.SetSeekProgress(std::nullopt);
  EXPECT_FALSE(overlay.TimelineShown(1000));
}

// An X server of the test's own (1024 x 768), SDL's dummy audio driver.
class SeekWindow : public WindowSuite<SeekWindow> {
 public:
  static constexpr const char* kScreen = "1024x768";
};

std::vector<std::string> TraceLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// The passes of a run started at scene time t, as the frame trace gives them.
std::vector<std::string> PassesStartedAt(double t, int passes) {
  std::ostringstream trace;
  RunCore core(MachineSetup{.sound_card = false}, RunCore::Console::kKept);
  core.TraceTo(&trace);
  EXPECT_TRUE(core.Start({}, t));
  for (int i = 0; i < passes; ++i) EXPECT_TRUE(core.Step());
  return TraceLines(trace.str());
}

// 9 seeks from 0:15 to 90 % of the song: every seek's progress is shown
// here (at once), its share growing, the timeline up and no message; the
// passes after it are those of a run started at the moment.
TEST_F(SeekWindow, LongSeekShowsItsProgressAndLandsOnTheExactMoment) {
  q2::testing::ScratchDir dir;
  HostOptions options;
  options.from = 2.0;
  options.mute = true;
  options.trace_frames_path = (dir.path() / "passes.txt").string();
  const double target = double(q2::SongLengthOf(q2::EmbeddedModule())) * 90 / 100;
  enum { kBefore, kSeeking, kAfter, kDone } stage = kBefore;
  std::vector<double> shares;
  bool overlay_right = true, on_picture = true;
  int after = 0;
  LiveHooks hooks;
  hooks.seek_progress_after_seconds = 0;
  hooks.while_seeking = [&](const LiveFrame& frame) {
    if (stage == kBefore) return;  // --from's seek at the start
    ASSERT_TRUE(frame.seek_progress.has_value());
    shares.push_back(*frame.seek_progress);
    overlay_right &= frame.timeline_shown && frame.message == nullptr;
    on_picture &= frame.picture != nullptr;
  };
  hooks.after_show = [&](const LiveFrame& frame) {
    if (stage == kBefore && frame.index == 5) {
      stage = kSeeking;
      Press(frame.window_id, SDL_SCANCODE_9);
    } else if (stage == kSeeking && !shares.empty()) {
      stage = kAfter;
    } else if (stage == kAfter && ++after == 20) {
      stage = kDone;
      Quit();
    }
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_EQ(stage, kDone);
  ASSERT_GT(shares.size(), 5u);
  EXPECT_TRUE(overlay_right);
  EXPECT_TRUE(on_picture);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_GE(shares.front(), 0.0);
  EXPECT_LE(shares.back(), 1.0);
  EXPECT_GT(shares.back(), 0.9);

  // The run's passes after the seek, from its first on.
  const std::vector<std::string> expected = PassesStartedAt(target, 8);
  const std::vector<std::string> shown =
      TraceLines(testing::ReadWholeFile(dir.path() / "passes.txt"));
  const auto found = std::search(shown.begin(), shown.end(), expected.begin(), expected.end());
  EXPECT_NE(found, shown.end()) << "no stretch of the window's passes is the run from " << target
                                << " (" << expected.front() << ")";
}

// Closing the window or Escape during --from's seek at the start: the seek
// stops where it stands, over black, and the program ends as it does at a
// close (its shutdown, exit code 0) without showing the target.
TEST_F(SeekWindow, CloseOrEscapeDuringALongSeekEndsTheProgram) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "close");
    HostOptions options;
    options.from = 24.0;
    options.mute = true;
    int seen = 0;
    bool black = true;
    double reached = 0;
    LiveHooks hooks;
    hooks.seek_progress_after_seconds = 0;
    hooks.while_seeking = [&](const LiveFrame& frame) {
      ASSERT_NE(frame.picture, nullptr);
      black &= std::all_of(frame.picture->rgb.begin(), frame.picture->rgb.end(),
                           [](uint8_t v) { return v == 0; });
      if (++seen != 3) return;
      if (escape) {
        Press(frame.window_id, SDL_SCANCODE_ESCAPE);
      } else {
        Quit();
      }
    };
    hooks.after_show = [&](const LiveFrame& frame) {
      reached = std::max(reached, double(frame.intro->loop.SceneClock));
    };
    EXPECT_EQ(RunLive(options, hooks), 0);
    EXPECT_GE(seen, 3);
    EXPECT_TRUE(black) << "--from's progress shows over black";
    EXPECT_LT(reached, 24.0) << "the seek ran on to its end";
  }
}

// The window opens under the resting pointer before --from's seek, whose
// progress reads (and drops) the events meanwhile: the motion the window
// reports then, and again when it is uncovered with the pointer where it
// was, is no hand's and brings up no timeline.
TEST_F(SeekWindow, WindowsOwnMotionDuringTheSeekShowsNoTimeline) {
  HostOptions options;
  options.from = 9.0;
  options.mute = true;
  int seen = 0;
  int timeline_at = -1;
  LiveHooks hooks;
  hooks.seek_progress_after_seconds = 0;
  hooks.while_seeking = [&](const LiveFrame&) { ++seen; };
  hooks.after_show = [&](const LiveFrame& frame) {
    if (frame.timeline_shown && timeline_at < 0) timeline_at = int(frame.index);
    if (frame.index == 5) {
      SDL_Window* window = SDL_GetWindowFromID(frame.window_id);
      int x = 0, y = 0, w = 0, h = 0;
      SDL_GetWindowPosition(window, &x, &y);
      SDL_GetWindowSize(window, &w, &h);
      testing::CoverAndUncover(display_, x, y, w, h);
    } else if (frame.index == 40) {
      Quit();
    }
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_GT(seen, 0);
  EXPECT_EQ(timeline_at, -1) << "the timeline came up at frame " << timeline_at;
}

}  // namespace
}  // namespace host
