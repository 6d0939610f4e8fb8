// The viewer's controls of the window: its own keys, the sound level, the
// overlay and its timeline, the screenshot folder and the window's size,
// icon and place; the window tests under an X server of their own with a
// 1366 x 768 screen.
#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "host/live/live_frontend.h"
#include "host/live/overlay_canvas.h"
#include "host/live/screenshot_dir.h"
#include "host/live/sdl_window.h"
#include "host/live/timeline_bar.h"
#include "host/live/viewer_keys.h"
#include "host/live/viewer_overlay.h"
#include "host/live/volume.h"
#include "host/live/window_size.h"
#include "music/module_loader.h"
#include "pc/refresh_clock.h"
#include "state/intro.h"
#include "state/module_image.h"
#include "support/run_process.h"
#include "window_suite.h"
#include "x11_client.h"

namespace host {

inline void PrintTo(const ViewRect& r, std::ostream* os) {
  *os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

namespace {

using ::testing::HasSubstr;

TEST(ViewerKeys, HostKeysAndWhatTheyDo) {
  using A = ViewerAction;
  const struct {
    SDL_Scancode key;
    bool alt, debug;
    ViewerCommand command;
  } cases[] = {
      {SDL_SCANCODE_SPACE, false, false, {A::kPause}},
      {SDL_SCANCODE_PAUSE, false, false, {A::kNone}},  // the program's own
      {SDL_SCANCODE_PERIOD, false, false, {A::kStepRefresh}},
      {SDL_SCANCODE_LEFT, false, false, {A::kSeekBack}},
      {SDL_SCANCODE_RIGHT, false, false, {A::kSeekForward}},
      {SDL_SCANCODE_LEFT, false, true, {A::kNone}},  // -debug: the pattern seek
      {SDL_SCANCODE_RIGHT, false, true, {A::kNone}},
      {SDL_SCANCODE_HOME, false, true, {A::kSeekStart}},
      {SDL_SCANCODE_0, false, false, {A::kSeekPercent, 0}},
      {SDL_SCANCODE_1, false, false, {A::kSeekPercent, 10}},
      {SDL_SCANCODE_9, false, true, {A::kSeekPercent, 90}},
      {SDL_SCANCODE_UP, false, false, {A::kVolumeUp}},
      {SDL_SCANCODE_DOWN, false, false, {A::kVolumeDown}},
      {SDL_SCANCODE_M, false, false, {A::kMute}},
      {SDL_SCANCODE_F11, false, false, {A::kFullscreen}},
      {SDL_SCANCODE_RETURN, true, false, {A::kFullscreen}},
      {SDL_SCANCODE_RETURN, false, false, {A::kNone}},
      {SDL_SCANCODE_F12, false, false, {A::kScreenshot}},
      {SDL_SCANCODE_ESCAPE, false, false, {A::kNone}},
      {SDL_SCANCODE_KP_PLUS, false, true, {A::kNone}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ViewerCommandFor(c.key, c.alt, c.debug), c.command)
        << "scancode " << int{c.key} << " alt " << c.alt << " debug " << c.debug;
  }
}

TEST(ViewerVolume, StepsStayWithinTheRangeAndScaleTheSamples) {
  Volume v;
  v.Step(1);
  EXPECT_EQ(v.Level(), 100);
  v.Step(-3);
  EXPECT_EQ(v.Level(), 70);
  EXPECT_EQ(v.Text(), "volume 70 %");
  v.ToggleMute();
  EXPECT_EQ(v.Level(), 0);
  EXPECT_EQ(v.Text(), "muted");
  v.Step(-20);  // a step unmutes
  EXPECT_EQ(v.Level(), 0);
  EXPECT_FALSE(v.muted);
  std::vector<int16_t> samples = {32767, -32768, 101, -101, 0};
  ApplyVolume(samples, 50);
  EXPECT_EQ(samples, (std::vector<int16_t>{16383, -16384, 50, -50, 0}));
  ApplyVolume(samples, 0);
  EXPECT_EQ(samples, std::vector<int16_t>(5, 0));
}

TEST(ViewerTimeline, ColumnsAndSceneTimesMapBothWays) {
  const ViewRect bar = TimelineBar(400, 300);
  EXPECT_GT(bar.x, 0);
  EXPECT_LT(bar.x + bar.width, 400);
  EXPECT_LT(bar.y + bar.height, 300);
  const double length = 26;
  EXPECT_NEAR(SceneTimeAtColumn(bar.x, bar, length), 0, length / bar.width);
  EXPECT_NEAR(SceneTimeAtColumn(bar.x + bar.width - 1, bar, length), length, length / bar.width);
  // Outside the bar: its ends.
  EXPECT_EQ(SceneTimeAtColumn(-50, bar, length), SceneTimeAtColumn(bar.x, bar, length));
  EXPECT_LT(SceneTimeAtColumn(10000, bar, length), length);
  for (int x = bar.x; x < bar.x + bar.width; x += 7) {
    EXPECT_EQ(ColumnOfSceneTime(SceneTimeAtColumn(x, bar, length), bar, length), x) << x;
  }
  // At tempo 125 a pattern of 384 ticks lasts 7.68 s.
  EXPECT_DOUBLE_EQ(SecondsOfSceneTime(1, 125), 7.68);
  EXPECT_DOUBLE_EQ(SceneTimeOfSeconds(SecondsOfSceneTime(3.25, 150), 150), 3.25);
  EXPECT_EQ(ClockText(0), "0:00");
  EXPECT_EQ(ClockText(59.99), "0:59");
  EXPECT_EQ(ClockText(7.68 * 25), "3:12");
}

TEST(ViewerTimeline, ScenesAreMarkedWhereTheProgramRunsThem) {
  const struct {
    double t;
    std::string_view scene;
  } cases[] = {
      {0.5, "red ground and mirror ball"},
      {2.2, "title card"},
      {5, "tunnel"},
      {6.2, "title card"},
      {9, "ground"},
      {11, "ground"},
      {13, "golden rings"},
      {16, "warps"},
      {17.5, "plasma"},
      {19, "greetings"},
      {20.5, "plasma"},
      {22, "pillars in fog"},
  };
  for (const auto& c : cases) EXPECT_EQ(SceneAt(c.t), c.scene) << c.t;
  const auto& marks = SceneMarks();
  EXPECT_TRUE(std::is_sorted(marks.begin(), marks.end(),
                             [](const auto& a, const auto& b) { return a.start < b.start; }));
  EXPECT_EQ(std::count_if(marks.begin(), marks.end(),
                          [](const auto& m) { return m.kind == SceneMark::Kind::kRaytraced; }),
            3);
}

// Text is drawn where it is put, in its colour; a label is a dark box behind
// it; nothing else is touched.
TEST(ViewerOverlay, LabelsAndThePausedMarkDrawOnlyWhereTheyAre) {
  OverlayCanvas canvas;
  canvas.Reset(200, 100);
  const ViewRect box = canvas.Label(10, 20, "saved quellorbinade-0003.png");
  EXPECT_EQ(box.height, OverlayCanvas::kTextHeight + 4);
  EXPECT_GT(box.width, OverlayCanvas::TextWidth("saved quellorbinade-0003.png"));
  int white = 0, outside = 0;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const uint32_t p = canvas.At(x, y);
      if (!box.Contains(x, y)) {
        outside += p != 0;
      } else {
        EXPECT_GE(p >> 24, 0xC0u) << x << "," << y;  // the box is opaque enough to read
        white += (p & 0xFFFFFF) == 0xFFFFFF;
      }
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(white, 40);
  // '-' and '%', which the program's font lacks, are drawn too.
  EXPECT_GT(OverlayCanvas::TextWidth("-"), 1);
  EXPECT_GT(OverlayCanvas::TextWidth("%"), 1);

  ViewerOverlay overlay;
  EXPECT_FALSE(overlay.Showing(0));
  overlay.Say("volume 70 %", 10);
  EXPECT_TRUE(overlay.MessageShown(10 + kMessageSeconds / 2));
  EXPECT_FALSE(overlay.Showing(10 + kMessageSeconds));
  overlay.SetPaused(true);
  EXPECT_TRUE(overlay.TimelineShown(1000));  // paused: the timeline stays
}

TEST(ViewerScreenshots, NamesCountUpInTheFolderAndSkipWhatExists) {
  testing::ScratchDir dir;
  EXPECT_EQ(NextScreenshotPath(dir.path().string()), dir / "quellorbinade-0001.png");
  std::ofstream(dir / "quellorbinade-0001.png") << "x";
  std::filesystem::create_symlink(dir / "nowhere", dir / "quellorbinade-0002.png");
  EXPECT_EQ(NextScreenshotPath(dir.path().string()), dir / "quellorbinade-0003.png");
  EXPECT_EQ(NextScreenshotPath(""), "quellorbinade-0001.png");
  EXPECT_EQ(ScreenshotFolder("shots", "/home/u/Pictures"), "shots");
  EXPECT_EQ(ScreenshotFolder("", "/home/u/Pictures"), "/home/u/Pictures");
  EXPECT_EQ(ScreenshotFolder("", ""), "");
}

// xdg-user-dir's answer, from a home of the test's own.
TEST(ViewerScreenshots, PicturesFolderIsTheOneTheUserDirsName) {
  if (access("/usr/bin/xdg-user-dir", X_OK) != 0) GTEST_SKIP() << "xdg-user-dir is missing";
  testing::ScratchDir home;
  const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_config = config ? config : "";
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(PicturesFolder(), "");  // not set up: the home itself
  std::filesystem::create_directories(home.path() / ".config");
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(PicturesFolder(), "");  // named, but not there
  std::filesystem::create_directories(home.path() / "Bilder");
  EXPECT_EQ(PicturesFolder(), home / "Bilder");
  setenv("HOME", saved.c_str(), 1);
  if (config) setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
}

TEST(ViewerWindowSize, DefaultIsTheLargestFourByThreeInNineTenthsOfTheScreen) {
  const struct {
    int width, height;
    ViewRect expected;
  } cases[] = {
      {1366, 768, {0, 0, 921, 691}},
      {1920, 1080, {0, 0, 1296, 972}},
      {1280, 1024, {0, 0, 1152, 864}},
      {800, 1280, {0, 0, 720, 540}},  // a screen on its side
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultWindowSize(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

// The window tests: an X server with a laptop's 1366 x 768 screen, SDL's
// dummy audio driver (sound taken at the real rate).
class ViewerWindow : public WindowSuite<ViewerWindow> {
 public:
  static constexpr const char* kScreen = "1366x768";
};

// Space holds the machine: the song stands where it was (the program is not
// paused itself), no sound is made or queued and the device plays silence;
// "." shows the next refresh; a seek shows its moment and stays held; Space
// again lets it all run on.
TEST_F(ViewerWindow, SpaceHoldsMachineAndSoundAndDotStepsOneRefresh) {
  HostOptions options;
  options.from = 13.0;
  const double length = q2::SongLengthOf(q2::EmbeddedModule());
  enum { kRunning, kPaused, kStepped, kSeeking, kResumed, kDone } stage = kRunning;
  bool seek_shown_held = false;
  uint64_t sound_while_paused = 0, sound_after = 0, paused_ticks = 0;
  int32_t ticks_at_pause = -1;
  bool program_paused = false, device_silent = true;
  uint64_t view_before_step = 0, view_after_step = 0;
  int ticks = 0;
  LiveHooks hooks;
  hooks.after_sound = [&](const std::vector<int16_t>&, const std::vector<int16_t>&) {
    if (stage == kPaused) ++sound_while_paused;
    if (stage == kResumed) ++sound_after;
  };
  hooks.after_show = [&](const LiveFrame& frame) {
    if (stage == kRunning && frame.index == 10) Press(frame.window_id, SDL_SCANCODE_SPACE);
    if (stage == kResumed && sound_after > 10 && !frame.host_paused) {
      stage = kDone;
      Quit();
    }
  };
  hooks.while_paused = [&](const LiveFrame& frame) {
    if (stage == kRunning) {
      stage = kPaused;
      ticks_at_pause = frame.intro->music.MusicTickCount;
      view_before_step = frame.heard_time;
    }
    program_paused |= frame.intro->music.MusicPaused != 0;
    device_silent &= frame.audio_paused && frame.audio_open;
    if (stage == kPaused && ++ticks == 30) {
      paused_ticks = uint64_t(frame.intro->music.MusicTickCount - ticks_at_pause);
      stage = kStepped;
      Press(frame.window_id, SDL_SCANCODE_PERIOD);
    } else if (stage == kStepped && frame.heard_time != view_before_step) {
      view_after_step = frame.heard_time;
      stage = kSeeking;
      Press(frame.window_id, SDL_SCANCODE_9);
    } else if (stage == kSeeking && frame.intro->loop.SceneClock >= 0.9 * length - 1.0 / 64) {
      seek_shown_held = frame.host_paused && frame.intro->loop.SceneClock < 0.9 * length + 0.3;
      stage = kResumed;
      Press(frame.window_id, SDL_SCANCODE_SPACE);
    }
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_EQ(stage, kDone);
  EXPECT_EQ(paused_ticks, 0u) << "the song went on while held";
  EXPECT_FALSE(program_paused) << "the program's own pause was used";
  EXPECT_TRUE(device_silent);
  EXPECT_EQ(sound_while_paused, 0u);
  EXPECT_GT(sound_after, 10u);
  // The next refresh from its beginning.
  EXPECT_EQ(pc::RefreshClock::ShownAt(view_after_step),
            pc::RefreshClock::ShownAt(view_before_step) + 1);
  EXPECT_EQ(pc::RefreshClock::At(pc::RefreshClock::ShownAt(view_after_step)), view_after_step);
  EXPECT_TRUE(seek_shown_held);
}

// Down twice and M: every pass's sound reaches the device at the level set,
// the machine's own samples untouched.
TEST_F(ViewerWindow, VolumeKeysSetTheLevelOfThePlayedSamples) {
  HostOptions options;
  options.from = 13.0;
  options.volume_percent = 90;
  struct Pass {
    int level;
    bool scaled;  // queued == made * level / 100, sample by sample
    bool made_sound;
  };
  std::vector<Pass> passes;
  int level = 90;
  LiveHooks hooks;
  hooks.after_sound = [&](const std::vector<int16_t>& made, const std::vector<int16_t>& queued) {
    bool scaled = made.size() == queued.size();
    for (size_t i = 0; scaled && i < made.size(); ++i) {
      scaled = queued[i] == int16_t(int32_t{made[i]} * level / 100);
    }
    const bool sound = std::any_of(made.begin(), made.end(), [](int16_t s) { return s != 0; });
    passes.push_back({level, scaled, sound});
  };
  std::vector<std::string> messages;
  hooks.after_show = [&](const LiveFrame& frame) {
    level = frame.volume_level;
    if (frame.message && (messages.empty() || messages.back() != *frame.message)) {
      messages.push_back(*frame.message);
    }
    switch (frame.index) {
      case 5:
        EXPECT_EQ(frame.volume_level, 90);
        Press(frame.window_id, SDL_SCANCODE_DOWN);
        Press(frame.window_id, SDL_SCANCODE_DOWN);
        break;
      case 12:
        EXPECT_EQ(frame.volume_level, 70);
        Press(frame.window_id, SDL_SCANCODE_M);
        break;
      case 18:
        EXPECT_EQ(frame.volume_level, 0);
        Press(frame.window_id, SDL_SCANCODE_M);
        Press(frame.window_id, SDL_SCANCODE_UP);
        break;
      case 24:
        EXPECT_EQ(frame.volume_level, 80);
        Quit();
        break;
      default:
        break;
    }
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  ASSERT_GT(passes.size(), 10u);
  // The level as the window knew it when each pass's sound was handed
  // over; a key between the check and the hand-over moves it by a step,
  // so only passes whose level both sides agree on count.
  std::set<int> levels;
  for (const Pass& p : passes) {
    if (!p.scaled) continue;
    levels.insert(p.level);
  }
  EXPECT_TRUE(levels.count(90) && levels.count(70) && levels.count(0) && levels.count(80))
      << ::testing::PrintToString(levels);
  EXPECT_TRUE(
      std::any_of(passes.begin(), passes.end(), [](const Pass& p) { return p.made_sound; }));
  EXPECT_THAT(messages, ::testing::IsSupersetOf({"volume 70 %", "muted", "volume 80 %"}));
}

// F12 says where the picture went, in --screenshot-dir; a folder it cannot
// write into is said too, and nothing is written.
TEST_F(ViewerWindow, ScreenshotKeyShowsItsMessageAndWritesIntoTheFolder) {
  testing::ScratchDir dir;
  for (const bool exists : {true, false}) {
    HostOptions options;
    options.from = 3.0;
    options.screenshot_dir = exists ? dir.path().string() : dir / "missing";
    std::string message;
    LiveHooks hooks;
    hooks.after_show = [&](const LiveFrame& frame) {
      if (frame.index == 3) Press(frame.window_id, SDL_SCANCODE_F12);
      if (frame.index > 3 && frame.message && message.empty()) {
        message = *frame.message;
        Quit();
      }
      if (frame.index == 200) Quit();  // no message came
    };
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunLive(options, hooks), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (exists) {
      EXPECT_EQ(message, "saved quellorbinade-0001.png");
      EXPECT_THAT(out, HasSubstr("screenshot saved as " + dir / "quellorbinade-0001.png"));
      EXPECT_TRUE(std::filesystem::is_regular_file(dir / "quellorbinade-0001.png"));
    } else {
      EXPECT_THAT(message, ::testing::StartsWith("not saved: "));
      EXPECT_THAT(err, HasSubstr("screenshot not saved"));
      EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    }
  }
}

// A click on the picture (away from the timeline) holds the machine as
// Space does; another lets it run on.
TEST_F(ViewerWindow, ClickOnThePictureHoldsAndResumes) {
  HostOptions options;
  options.from = 3.0;
  options.mute = true;
  int holds = 0;
  bool resumed = false;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (frame.index == 5) Click(frame.window_id, 300, 200);
    if (holds == 1 && !frame.host_paused && !resumed) {
      resumed = true;
      Quit();
    }
    if (frame.index == 3000) Quit();  // never held
  };
  hooks.while_paused = [&](const LiveFrame& frame) {
    if (holds++ == 0) Click(frame.window_id, 300, 200);
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_GE(holds, 1);
  EXPECT_TRUE(resumed);
}

// On a 1366 x 768 screen the window opens at least 900 x 675, and carries
// the program's icon for the window manager (_NET_WM_ICON: 256 x 256).
TEST_F(ViewerWindow, DefaultSizeFitsTheScreenAndTheIconIsSet) {
  HostOptions options;
  options.from = 3.0;
  options.mute = true;
  int width = 0, height = 0;
  std::string icon;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (frame.index != 3) return;
    SDL_GetWindowSize(SDL_GetWindowFromID(frame.window_id), &width, &height);
    const unsigned long window = testing::FindWindowTitled(display_, kWindowTitle);
    // Its width and height, then its pixels.
    icon = testing::RunProcess({"/usr/bin/xprop", "-id", std::to_string(window), "-len", "16", "-f",
                                "_NET_WM_ICON", "32c", "_NET_WM_ICON"},
                               {"DISPLAY=" + display_}, std::chrono::seconds(20))
               .out;
    Quit();
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_GE(width, 900);
  EXPECT_GE(height, 675);
  EXPECT_NEAR(width, height * 4 / 3.0, 1.0);
  EXPECT_THAT(icon, HasSubstr("_NET_WM_ICON(CARDINAL) = 256, 256")) << icon;
}

// The pointer moving over the window brings up the timeline; a click on its
// bar seeks to the moment under the pointer, as the frame trace shows; the
// pointer, left to rest, is hidden.
TEST_F(ViewerWindow, PointerShowsTheTimelineAndAClickOnItSeeksThere) {
  testing::ScratchDir dir;
  HostOptions options;
  options.from = 3.0;
  options.mute = true;
  options.trace_frames_path = dir / "passes.txt";
  const double length = q2::SongLengthOf(q2::EmbeddedModule());
  bool hidden_before = false, shown_after_motion = false, cursor_hidden = false;
  double target = -1;
  int moved_at = -1;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    SDL_Window* window = SDL_GetWindowFromID(frame.window_id);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const ViewRect shown = FitFourByThree(w, h);
    const int scale = OverlayScale(shown.height);
    const int cw = shown.width / scale, ch = shown.height / scale;
    const ViewRect bar = TimelineBar(cw, ch);
    const int column = bar.x + bar.width * 3 / 5;
    const int x = shown.x + (column * shown.width + cw - 1) / cw;
    const int y = shown.y + ((bar.y + 1) * shown.height + ch - 1) / ch;
    if (frame.index == 20) {
      hidden_before = !frame.timeline_shown;
      testing::MovePointer(display_, testing::FindWindowTitled(display_, kWindowTitle), x - 30,
                           y - 40);
      testing::MovePointer(display_, testing::FindWindowTitled(display_, kWindowTitle), x, y);
      moved_at = int(frame.index);
    } else if (moved_at >= 0 && target < 0 && frame.timeline_shown) {
      shown_after_motion = true;
      target = SceneTimeAtColumn(column, bar, length);
      Click(frame.window_id, x, y);
    } else if (target >= 0 && frame.intro->loop.SceneClock >= target && !cursor_hidden) {
      // The pointer rests from here on: hidden after a while.
      cursor_hidden = SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
      if (cursor_hidden) Quit();
    } else if (moved_at >= 0 && int(frame.index) > moved_at + 400) {
      Quit();  // nothing came of it
    }
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_TRUE(hidden_before);
  EXPECT_TRUE(shown_after_motion);
  EXPECT_TRUE(cursor_hidden) << "the resting pointer stayed visible";
  ASSERT_GT(target, 3.0);
  // The seek lands on the row holding the target, or on the target itself.
  std::istringstream trace(testing::ReadWholeFile(dir / "passes.txt"));
  std::string line;
  std::getline(trace, line);
  bool reached = false;
  for (double ms, clock; trace >> ms >> clock && std::getline(trace, line);) {
    reached |= clock >= target - 1.0 / 64 - 1e-6 && clock < target + 0.1;
  }
  EXPECT_TRUE(reached) << "no pass near " << target;
}

// A window manager of the test's own on the display, ended with the test.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display) : display_(display) {
    if (access("/usr/bin/openbox", X_OK) != 0) return;
    wm_ = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
        testing::ChildProcess::Options{
            .env = {"DISPLAY=" + display, "HOME=" + home_.path().string()}});
    // It announces itself on the root window once it manages windows.
    for (int i = 0; i < 1000 && !Ready(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~WindowManager() {
    if (!wm_) return;
    wm_->Signal(SIGTERM);
    wm_->Wait(std::chrono::seconds(10));
  }
  bool Ready() const {
    if (!wm_) return false;
    const testing::ProcessResult r =
        testing::RunProcess({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"},
                            {"DISPLAY=" + display_}, std::chrono::seconds(10));
    return r.out.find("window id") != std::string::npos;
  }

 private:
  std::string display_;
  testing::ScratchDir home_;
  std::unique_ptr<testing::ChildProcess> wm_;
};

// Under a window manager full screen is the manager's: three round trips of
// F11 leave the window where and as large as it was; the pointer is hidden
// in full screen.
TEST_F(ViewerWindow, FullScreenRoundTripsKeepThePlaceUnderAWindowManager) {
  WindowManager wm(display_);
  if (!wm.Ready()) GTEST_SKIP() << "openbox is not available";
  for (const bool start_full : {false, true}) {
    SCOPED_TRACE(start_full ? "started in full screen" : "started in a window");
    HostOptions options;
    options.from = 3.0;
    options.mute = true;
    options.fullscreen = start_full;
    options.window_size = OutputSize{800, 600};
    std::vector<ViewRect> places;  // windowed, settled: before and after each round trip
    bool full = start_full, cursor_hidden_in_full = true, covered_screen = false;
    ViewRect last;
    int steady = 0;
    LiveHooks hooks;
    hooks.after_show = [&](const LiveFrame& frame) {
      SDL_Window* window = SDL_GetWindowFromID(frame.window_id);
      ViewRect now;
      SDL_GetWindowPosition(window, &now.x, &now.y);
      SDL_GetWindowSize(window, &now.width, &now.height);
      const bool is_full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      steady = now == last ? steady + 1 : 0;
      last = now;
      if (places.size() == 4) return;   // quitting
      if (frame.index == 2000) Quit();  // never settled
      if (steady < 10 || is_full != full) return;
      if (full) {
        covered_screen |= now.width == 1366 && now.height == 768;
        cursor_hidden_in_full &= SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
      } else {
        places.push_back(now);
        if (places.size() == 4) {
          Quit();
          return;
        }
      }
      full = !full;
      steady = 0;
      Press(frame.window_id, SDL_SCANCODE_F11);
    };
    EXPECT_EQ(RunLive(options, hooks), 0);
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[0].width, 800);
    EXPECT_EQ(places[0].height, 600);
    for (size_t i = 1; i < places.size(); ++i) {
      EXPECT_EQ(places[i], places[0])
          << "after round trip " << i << ": " << ::testing::PrintToString(places);
    }
    EXPECT_TRUE(covered_screen);
    EXPECT_TRUE(cursor_hidden_in_full);
  }
}

// The seek keys without -debug: 5 to half the song, Right 5 s on, Left 5 s
// back, Home to the start; each lands on the row holding its target.
TEST_F(ViewerWindow, SeekKeysJumpLikeAVideoPlayer) {
  HostOptions options;
  options.from = 3.0;
  options.mute = true;
  const double length = q2::SongLengthOf(q2::EmbeddedModule());
  const double five = SceneTimeOfSeconds(5, 125);  // the built-in song's tempo
  struct Step {
    SDL_Scancode key;
    double low, high;  // where the clock must come to, from the clock when pressed
    bool relative;
  };
  const Step steps[] = {
      {SDL_SCANCODE_5, length / 2 - 1.0 / 64, length / 2 + 0.3, false},
      {SDL_SCANCODE_RIGHT, five - 1.0 / 64, five + 0.3, true},
      {SDL_SCANCODE_LEFT, -five - 1.0 / 64, -five + 0.3, true},
      {SDL_SCANCODE_HOME, 0, 0.3, false},
  };
  size_t next = 0;
  bool waiting = false;
  double from_clock = 0;
  int pressed_at = 0;
  std::vector<std::string> missed;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    const double clock = frame.intro->loop.SceneClock;
    if (next == std::size(steps)) return;
    const Step& step = steps[next];
    const double base = step.relative ? from_clock : 0;
    if (!waiting && frame.index >= 5) {
      from_clock = clock;
      pressed_at = int(frame.index);
      waiting = true;
      Press(frame.window_id, step.key);
    } else if (waiting && clock >= base + step.low && clock < base + step.high) {
      waiting = false;
      if (++next == std::size(steps)) Quit();
    } else if (waiting && int(frame.index) > pressed_at + 300) {
      missed.push_back(std::to_string(next) + " at " + std::to_string(clock));
      next = std::size(steps);
      Quit();
    }
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_EQ(next, std::size(steps));
  EXPECT_THAT(missed, ::testing::IsEmpty());
}

// --loop: at the end of the song the program starts again from its
// beginning, in the same window.
TEST_F(ViewerWindow, LoopStartsAgainAtTheEnd) {
  HostOptions options;
  const double length = q2::SongLengthOf(q2::EmbeddedModule());
  options.from = length - 0.1;
  options.mute = true;
  options.loop = true;
  uint32_t first_window = 0;
  bool again = false, same_window = false;
  double highest = 0;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (!first_window) first_window = frame.window_id;
    const double clock = frame.intro->loop.SceneClock;
    highest = std::max(highest, clock);
    if (!again && highest > length - 0.1 && clock < 1) {
      again = true;
      same_window = frame.window_id == first_window;
      Quit();
    }
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_TRUE(again);
  EXPECT_TRUE(same_window);
}

// A PulseAudio server of the test's own with a null sink ("silence"), its
// socket in a folder of the test's; it can be stopped and started again at
// the same address, as a sound server restarted under a running program.
class NullSinkServer {
 public:
  NullSinkServer() {
    std::filesystem::create_directories(dir_.path() / "run");
    std::filesystem::create_directories(dir_.path() / "home");
    socket_ = dir_ / "native";
    Start();
  }
  ~NullSinkServer() { Stop(); }
  static bool Available() {
    return access("/usr/bin/pulseaudio", X_OK) == 0 && access("/usr/bin/pactl", X_OK) == 0;
  }
  void Start() {
    std::filesystem::remove(socket_);
    server_ = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{"/usr/bin/pulseaudio", "-n", "--daemonize=no",
                                 "--exit-idle-time=-1", "--disallow-exit", "--log-target=stderr",
                                 "-L",
                                 "module-null-sink sink_name=silence "
                                 "sink_properties=device.description=Silence",
                                 "-L", "module-null-sink sink_name=other", "-L",
                                 "module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
        testing::ChildProcess::Options{.env = Env()});
    for (int i = 0; i < 1000 && !Ready(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Streams go to "silence" unless a program asks for another sink.
    Pactl({"set-default-sink", "silence"});
  }
  void Stop() {
    if (!server_) return;
    server_->Signal(SIGKILL);  // gone at once, as a crashed server is
    server_->Wait(std::chrono::seconds(10));
    server_.reset();
  }
  bool Ready() const {
    return server_ && std::filesystem::exists(socket_) &&
           Pactl({"info"}).find("Server Name") != std::string::npos;
  }
  std::string Address() const { return "unix:" + socket_; }
  std::string Pactl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"/usr/bin/pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProcess(argv, {"PULSE_SERVER=" + Address()}, std::chrono::seconds(10)).out;
  }
  bool Playing() const {
    return Pactl({"list", "short", "sink-inputs"}).find('\t') != std::string::npos;
  }

 private:
  std::vector<std::string> Env() const {
    return {"XDG_RUNTIME_DIR=" + dir_ / "run", "HOME=" + dir_ / "home"};
  }
  testing::ScratchDir dir_;
  std::string socket_;
  std::unique_ptr<testing::ChildProcess> server_;
};

class ViewerSound : public ViewerWindow {
 protected:
  void SetUp() override {
    ViewerWindow::SetUp();
    if (IsSkipped()) return;
    if (!NullSinkServer::Available()) GTEST_SKIP() << "PulseAudio is not available";
    server_ = std::make_unique<NullSinkServer>();
    if (!server_->Ready()) GTEST_SKIP() << "the PulseAudio server did not start";
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", server_->Address().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PULSE_SERVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    server_.reset();
  }
  std::unique_ptr<NullSinkServer> server_;
};

// What the sink plays, recorded from its monitor: while the window holds
// the machine the stream's samples are zero, and the music comes back after.
TEST_F(ViewerSound, SpaceSilencesTheStreamUntilItResumes) {
  testing::ScratchDir dir;
  const std::string recording = dir / "monitor.raw";
  HostOptions options;
  options.from = 13.0;
  std::unique_ptr<testing::ChildProcess> recorder;
  enum { kPlaying, kHeld, kResumed, kDone } stage = kPlaying;
  int held_ticks = 0;
  std::chrono::steady_clock::time_point held_since;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (stage == kPlaying && frame.index == 40) Press(frame.window_id, SDL_SCANCODE_SPACE);
    if (stage == kResumed && frame.index > 60 && !frame.host_paused) {
      stage = kDone;
      Quit();
    }
  };
  hooks.while_paused = [&](const LiveFrame& frame) {
    if (stage == kPlaying) {
      stage = kHeld;
      held_since = std::chrono::steady_clock::now();
      // Recording from here on: what the device still held, then the silence.
      recorder = std::make_unique<testing::ChildProcess>(
          std::vector<std::string>{"/usr/bin/parec", "-d", "silence.monitor", "--raw",
                                   "--format=s16le", "--channels=2", "--rate=44100",
                                   "--latency-msec=20", recording},
          testing::ChildProcess::Options{.env = {"PULSE_SERVER=" + server_->Address()}});
    }
    // Held for three seconds of the wall clock.
    if (stage == kHeld && ++held_ticks > 10 &&
        std::chrono::steady_clock::now() - held_since > std::chrono::seconds(3)) {
      stage = kResumed;
      Press(frame.window_id, SDL_SCANCODE_SPACE);
    }
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  ASSERT_EQ(stage, kDone);
  ASSERT_TRUE(recorder);
  recorder->Signal(SIGINT);
  recorder->Wait(std::chrono::seconds(10));
  const std::string raw = testing::ReadWholeFile(recording);
  ASSERT_GT(raw.size(), 4u * 44100) << "less than a second recorded";
  // The longest run of silent frames, and sound after it.
  size_t longest = 0, run = 0, end_of_longest = 0;
  const size_t frames = raw.size() / 4;
  for (size_t i = 0; i < frames; ++i) {
    const bool silent =
        std::all_of(raw.begin() + ptrdiff_t(4 * i), raw.begin() + ptrdiff_t(4 * i + 4),
                    [](char b) { return b == 0; });
    run = silent ? run + 1 : 0;
    if (run > longest) {
      longest = run;
      end_of_longest = i;
    }
  }
  // Most of the three seconds held are exact zeros (the device's own
  // buffer plays out first; a busy machine may start the recorder late).
  EXPECT_GT(longest, size_t{44100});
  bool sound_after = false;
  for (size_t i = end_of_longest + 1; i < frames && !sound_after; ++i) {
    sound_after = raw[4 * i] != 0 || raw[4 * i + 1] != 0;
  }
  EXPECT_TRUE(sound_after) << "the music did not come back";
}

// The sound server goes away under the running window: one line says so,
// the show runs on silent, and when the server is back so is the sound.
TEST_F(ViewerSound, SoundComesBackWhenTheServerReturns) {
  HostOptions options;
  options.from = 13.0;
  enum { kPlaying, kLost, kBack, kDone } stage = kPlaying;
  int frames_in_stage = 0;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    ++frames_in_stage;
    if (stage == kPlaying && frame.audio_open && frames_in_stage > 20 && server_->Playing()) {
      server_->Stop();
      stage = kLost;
      frames_in_stage = 0;
    } else if (stage == kLost && !frame.audio_open) {
      server_->Start();
      stage = kBack;
      frames_in_stage = 0;
    } else if (stage == kBack && frame.audio_open && server_->Playing()) {
      stage = kDone;
      Quit();
    }
    if (frames_in_stage > 2000) Quit();  // never came
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunLive(options, hooks), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(stage, kDone);
  EXPECT_EQ(testing::CountLines(err), 1) << err;
  EXPECT_THAT(err, HasSubstr("the audio device stopped playing"));
}

// --audio-device help lists the server's sinks by the names --audio-device
// takes; the window plays through the one named, not the default.
TEST_F(ViewerSound, AudioDeviceHelpListsTheDevicesAndOneIsUsedByName) {
  const testing::ProcessResult r = testing::RunProcess(
      {testing::ProgramPath(), "--audio-device", "help"},
      {"DISPLAY=", "SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=" + server_->Address()},
      std::chrono::seconds(60));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, HasSubstr("\n  Silence\n")) << r.out;
  EXPECT_THAT(r.out, HasSubstr("\n  Null Output\n")) << r.out;
  const std::string sinks = server_->Pactl({"list", "short", "sinks"});
  // "INDEX\tother\t...": the sink's index as its streams name it.
  const size_t other = sinks.find("\tother\t");
  ASSERT_NE(other, std::string::npos) << sinks;
  const size_t line_start = sinks.rfind('\n', other);
  const std::string index =
      sinks.substr(line_start == std::string::npos ? 0 : line_start + 1,
                   other - (line_start == std::string::npos ? 0 : line_start + 1));
  HostOptions options;
  options.from = 3.0;
  options.audio_device = "Null Output";  // the other sink's description
  std::string streams;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (frame.index < 10 || !streams.empty()) return;
    if (frame.audio_open) streams = server_->Pactl({"list", "short", "sink-inputs"});
    if (!streams.empty() || frame.index > 100) Quit();
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  // The stream: "INDEX\tSINK\tCLIENT\t...", on the sink named.
  std::istringstream line(streams);
  std::string stream_index, sink_index;
  line >> stream_index >> sink_index;
  EXPECT_EQ(sink_index, index) << streams;
}

}  // namespace
}  // namespace host
