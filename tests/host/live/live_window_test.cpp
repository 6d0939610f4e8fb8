// The live window under a virtual X server (Xvfb) with SDL's dummy audio
// driver, which consumes sound at the real rate. Events are pushed into
// SDL's queue, the same queue the X server's events arrive in.
#include <SDL.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "host/live/frame_pacing.h"
#include "host/live/live_frontend.h"
#include "host/live/sdl_window.h"
#include "host/live/system_leaks.h"
#include "host/output/png_io.h"
#include "host/run/display_filter.h"
#include "host/run/frame_trace.h"
#include "music/module_loader.h"
#include "state/intro.h"
#include "state/module_image.h"
#include "support/printers.h"
#include "support/run_process.h"
#include "support/virtual_x_server.h"
#include "x11_client.h"

extern "C" const char* __lsan_default_suppressions() {
  return host::kSystemLibraryLeaks;
}

namespace {

[[maybe_unused]] const bool kWindowLibrariesKept = [] {
  host::KeepSystemLibrariesLoaded();
  return true;
}();

}  // namespace

namespace host {

inline void PrintTo(const ViewRect& r, std::ostream* os) {
  *os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

namespace {

using ::testing::HasSubstr;

class LiveWindow : public ::testing::Test {
 protected:
  // The server keeps its screen in a file, for the tests that look at it.
  static void SetUpTestSuite() {
    server_.Start("1280x1024", true);
    display_ = server_.Display();
    screen_file_ = server_.ScreenFile();
  }

  static void TearDownTestSuite() { server_.Stop(); }

  void SetUp() override {
    if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
    q2::testing::UseVirtualDisplay(display_);
  }

  static bool NonBlack(const pc::Picture& picture) {
    return std::count_if(picture.rgb.begin(), picture.rgb.end(), [](uint8_t v) { return v > 32; }) >
           1000;
  }

  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

  static inline q2::testing::VirtualXServer server_;
  static inline std::string display_;
  static inline std::string screen_file_;  // the server's screen (XWD)
};

// The X server's screen as Xvfb keeps it in its file: XWD, a big-endian
// header, the colour map, then 32-bit pixels 0x00RRGGBB.
struct Screen {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  explicit Screen(const std::string& path) {
    const std::string bytes = testing::ReadWholeFile(path);
    if (bytes.size() < 100) return;
    const auto be32 = [&bytes](size_t at) {
      return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
             uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    const uint32_t header = be32(0), bits_per_pixel = be32(44), line = be32(48), colours = be32(76);
    const bool lsb_first = be32(28) == 0;
    const size_t start = header + size_t{colours} * 12;
    if (bits_per_pixel != 32 || bytes.size() < start + size_t{line} * be32(20)) return;
    width = static_cast<int>(be32(16));
    height = static_cast<int>(be32(20));
    pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = start + size_t(y) * line + size_t(x) * 4;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
          const uint32_t b = uint8_t(bytes[at + size_t(i)]);
          v |= lsb_first ? b << (8 * i) : b << (8 * (3 - i));
        }
        pixels[size_t(y) * width + x] = v & 0xFFFFFF;
      }
    }
  }
  int Channel(int x, int y, int c) const {
    return int(pixels[size_t(y) * width + x] >> (16 - 8 * c) & 0xFF);
  }
};

// How far the screen's rectangle r is from the whole picture, as the mean
// over a grid of 16 x 8 blocks of the difference of their mean levels
// (0..255). A part of the picture blown up to fill r is far from it.
double DistanceFromPicture(const Screen& s, const ViewRect& r, const pc::Picture& p) {
  constexpr int kColumns = 16, kRows = 8;
  double total = 0;
  for (int by = 0; by < kRows; ++by) {
    for (int bx = 0; bx < kColumns; ++bx) {
      for (int c = 0; c < 3; ++c) {
        double shown = 0, scanned = 0;
        const int x0 = r.x + r.width * bx / kColumns, x1 = r.x + r.width * (bx + 1) / kColumns;
        const int y0 = r.y + r.height * by / kRows, y1 = r.y + r.height * (by + 1) / kRows;
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) shown += s.Channel(x, y, c);
        }
        shown /= double(x1 - x0) * (y1 - y0);
        const int px0 = pc::Picture::kWidth * bx / kColumns;
        const int px1 = pc::Picture::kWidth * (bx + 1) / kColumns;
        const int py0 = pc::Picture::kHeight * by / kRows;
        const int py1 = pc::Picture::kHeight * (by + 1) / kRows;
        for (int y = py0; y < py1; ++y) {
          for (int x = px0; x < px1; ++x) {
            scanned += p.rgb[(size_t(y) * pc::Picture::kWidth + x) * 3 + c];
          }
        }
        scanned /= double(px1 - px0) * (py1 - py0);
        total += std::abs(shown - scanned);
      }
    }
  }
  return total / (kColumns * kRows * 3);
}

// The brightest level on the screen outside r but inside the window w.
int BrightestOutside(const Screen& s, const ViewRect& w, const ViewRect& r) {
  int brightest = 0;
  for (int y = w.y; y < w.y + w.height; ++y) {
    for (int x = w.x; x < w.x + w.width; ++x) {
      if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) continue;
      for (int c = 0; c < 3; ++c) brightest = std::max(brightest, s.Channel(x, y, c));
    }
  }
  return brightest;
}

struct Seen {
  uint64_t frames = 0;
  uint64_t frames_after_end = 0;
  bool non_black = false;
  std::string title;
  int width = 0, height = 0;
};

TEST_F(LiveWindow, EscapeEndsTheProgramAfterShowingTheScene) {
  HostOptions options;
  options.from = 3.0;
  Seen seen;
  bool sent = false;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    ++seen.frames;
    if (sent) {
      ++seen.frames_after_end;
      return;
    }
    SDL_Window* window = SDL_GetWindowFromID(frame.window_id);
    ASSERT_NE(window, nullptr);
    seen.title = SDL_GetWindowTitle(window);
    SDL_GetWindowSize(window, &seen.width, &seen.height);
    seen.non_black |= NonBlack(*frame.picture);
    if (frame.index < 20) return;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = frame.window_id;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.keysym.sym = SDLK_ESCAPE;
    Push(e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    Push(e);
    sent = true;
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_TRUE(sent);
  EXPECT_TRUE(seen.non_black) << "the scene at 3 was never visible";
  EXPECT_EQ(seen.title, "quellorbinade 2");
  // Default size: 4:3, the largest within nine tenths of the 1280 x 1024
  // screen (no panels here).
  EXPECT_NEAR(seen.width, seen.height * 4 / 3.0, 1.0);
  EXPECT_LE(seen.width, 1280 * 9 / 10);
  EXPECT_LE(seen.height, 1024 * 9 / 10);
  EXPECT_TRUE(seen.width >= 1280 * 9 / 10 - 1 || seen.height >= 1024 * 9 / 10 - 1)
      << seen.width << "x" << seen.height;
  // The key is read at the end of the next frame.
  EXPECT_LE(seen.frames_after_end, 1u);
}

TEST_F(LiveWindow, ClosingTheWindowActsAsEscape) {
  HostOptions options;
  options.from = 3.0;
  options.look = Look::kRaw;
  uint64_t after_close = 0;
  bool sent = false;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (sent) {
      ++after_close;
      return;
    }
    if (frame.index < 5) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = frame.window_id;
    Push(e);
    sent = true;
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_TRUE(sent);
  EXPECT_LE(after_close, 1u);
}

// What a run of the window looked like: each picture shown, with the
// machine time it was first on the screen and the machine time being heard
// when it was shown, and the wall clock.
struct ShownLog {
  struct Show {
    double wall;  // seconds since the run began
    uint64_t picture_time, heard_time, underruns;
    bool paused_text;
  };
  std::vector<Show> shows;
  double pause_pushed_wall = -1;    // when Pause was pushed (negative: never)
  uint64_t pause_pushed_heard = 0;  // the machine time being heard then
  std::string sink_latency;         // the sound server's own latency figure, if asked for

  // Seconds from pushing Pause to the first picture that says "paused".
  double PauseToPicture() const {
    for (const Show& s : shows) {
      if (pause_pushed_wall >= 0 && s.wall >= pause_pushed_wall && s.paused_text) {
        return s.wall - pause_pushed_wall;
      }
    }
    return -1;
  }
  // The same in machine time: from what was heard when Pause was pushed to
  // the moment of that picture.
  double PauseToPictureMachineSeconds() const {
    const uint64_t at = PausedPictureTime();
    return at ? double(at - pause_pushed_heard) / pc::MachineClock::kHz : -1;
  }
  uint64_t PausedPictureTime() const {
    for (const Show& s : shows) {
      if (pause_pushed_wall >= 0 && s.wall >= pause_pushed_wall && s.paused_text) {
        return s.picture_time;
      }
    }
    return 0;
  }
  uint64_t Underruns() const { return shows.empty() ? 0 : shows.back().underruns; }
};

// "paused" is white text at row 46 of the picture, centred on column 80. A
// composed pixel is three scan lines, one per channel, each shown in its own
// colour: white where all three lines are bright.
bool ShowsPausedText(const pc::Picture& p) {
  int white = 0;
  for (int y = 47; y < 52; ++y) {
    for (int x = 64; x < 96; ++x) {
      int darkest = 255;
      for (int line = 48 + 3 * y; line < 51 + 3 * y; ++line) {
        const size_t at = (size_t(line) * pc::Picture::kWidth + 2 * x) * 3;
        darkest = std::min<int>(darkest, std::max({p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]}));
      }
      white += darkest >= 150;
    }
  }
  return white > 20;
}

// The latest machine time the paused picture may have, whatever the host's
// load: the window runs whole passes while the machine is within its lead of
// what is heard, so the key reaches the machine at the end of the pass running
// at that lead; the next pass reads it and its picture, at the refresh after
// it, says "paused". Passes run from 130 to over 180 ms in these scenes, so
// the bound is read from the run's own frame trace, not assumed.
uint64_t LatestPausedPicture(const std::string& trace, uint64_t heard_at_push) {
  const double key_ms = double(heard_at_push + pc::MachineClock::FromSeconds(kMachineLeadSeconds)) *
                        1000.0 / pc::MachineClock::kHz;
  std::istringstream lines(trace);
  int ends_after_key = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const double end_ms = std::stod(line);
    if (end_ms > key_ms && ++ends_after_key == 2) {
      return pc::MachineClock::FromSeconds((end_ms + 1000.0 / 70 + 1) / 1000.0);
    }
  }
  return UINT64_MAX;
}

// Returns the bound, in machine seconds after the push.
double ExpectPausedInTime(const ShownLog& log, const std::filesystem::path& trace) {
  const uint64_t paused = log.PausedPictureTime();
  const uint64_t latest =
      LatestPausedPicture(testing::ReadWholeFile(trace), log.pause_pushed_heard);
  EXPECT_GT(paused, 0u) << "the paused picture never came";
  EXPECT_LE(paused, latest) << "paused " << log.PauseToPictureMachineSeconds() * 1000
                            << " ms of machine time after the push";
  return double(latest - log.pause_pushed_heard) / pc::MachineClock::kHz;
}

// Runs the window for `seconds` of wall time from scene time `from`, pushing
// Pause after `pause_at` seconds; `during` runs once halfway.
ShownLog RunWindowFor(HostOptions options, double seconds, double pause_at,
                      const std::function<void(ShownLog&)>& during = {}) {
  ShownLog log;
  // Counted from the first picture: the start-up before it (a --from runs
  // the machine there first) takes what the machine's load makes it take.
  std::optional<std::chrono::steady_clock::time_point> start;
  bool quit = false;
  int asked = 0;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (!start) start = std::chrono::steady_clock::now();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *start).count();
    log.shows.push_back({wall, frame.picture_time, frame.heard_time, frame.underruns,
                         ShowsPausedText(*frame.picture)});
    if (pause_at >= 0 && log.pause_pushed_wall < 0 && wall >= pause_at) {
      log.pause_pushed_wall = wall;
      log.pause_pushed_heard = frame.heard_time;
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.windowID = frame.window_id;
      e.key.state = SDL_PRESSED;
      e.key.keysym.scancode = SDL_SCANCODE_PAUSE;
      SDL_PushEvent(&e);
    }
    // Halfway, and again at three quarters if it found nothing.
    if (during && asked < 2 && wall >= seconds * (asked == 0 ? 0.5 : 0.75) &&
        (asked == 0 || log.sink_latency.empty())) {
      ++asked;
      during(log);
    }
    if (!quit && wall >= seconds) {
      quit = true;
      SDL_Event e{};
      e.type = SDL_QUIT;
      SDL_PushEvent(&e);
    }
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  return log;
}

// Pictures and sound in step, as the window guarantees on any machine,
// however busy: every picture is shown once its moment is heard, and only
// while no newer picture's moment has been heard (each is the latest due);
// what is heard only moves forward, and never faster than the device plays:
// its clock runs with the wall clock or, starved of processor time, slower
// (SDL's dummy device waits whole milliseconds for each 11.6 ms buffer:
// about 5 % fast). A host stall may empty the sound queue (an underrun, the
// sound resumes where it was); none of them ends the device.
void ExpectInStep(const ShownLog& log) {
  ASSERT_GT(log.shows.size(), 20u);
  for (size_t i = 0; i < log.shows.size(); ++i) {
    const ShownLog::Show& s = log.shows[i];
    EXPECT_LE(s.picture_time, s.heard_time) << "a picture shown before its moment, at " << s.wall;
    if (i == 0) continue;
    const ShownLog::Show& before = log.shows[i - 1];
    EXPECT_GT(s.picture_time, before.heard_time)
        << "the picture shown at " << before.wall << " stood after a newer one was due";
    EXPECT_GE(s.heard_time, before.heard_time) << "heard time went back at " << s.wall;
  }
  const ShownLog::Show& first = log.shows.front();
  const ShownLog::Show& last = log.shows.back();
  const double heard = double(last.heard_time - first.heard_time) / pc::MachineClock::kHz;
  EXPECT_LE(heard, 1.06 * (last.wall - first.wall) + 0.1);
  EXPECT_GT(heard, 0.0) << "nothing was heard";
  std::printf("heard %.2f s in %.2f s, %llu underruns\n", heard, last.wall - first.wall,
              static_cast<unsigned long long>(log.Underruns()));
}

TEST_F(LiveWindow, SilentRunIsPacedByTheWallClock) {
  HostOptions options;
  options.mute = true;
  options.from = 13.0;
  const ShownLog log = RunWindowFor(options, 3.0, -1);
  ExpectInStep(log);
  // The wall clock's pace: a host too slow for a while is forgiven, so
  // under load what is heard may fall behind, never ahead.
  const double heard =
      double(log.shows.back().heard_time - log.shows.front().heard_time) / pc::MachineClock::kHz;
  EXPECT_GT(heard, 0.5 * (log.shows.back().wall - log.shows.front().wall));
}

// The dummy audio driver consumes sound at the real rate: 10 s of the
// presentation with a Pause on the way, whose picture follows within the
// machine's lead and two passes of machine time.
TEST_F(LiveWindow, DummyAudioDevicePacesPicturesAndSoundInStep) {
  testing::ScratchDir dir;
  HostOptions options;
  options.from = 12.8;
  options.trace_frames_path = dir / "passes.txt";
  const ShownLog log = RunWindowFor(options, 10.0, 6.0);
  ExpectInStep(log);
  // --trace-frames in the window: a header, then a line a pass, about 8 a
  // second of machine time in the raytraced scenes.
  std::istringstream trace(testing::ReadWholeFile(dir / "passes.txt"));
  std::string line;
  std::getline(trace, line);
  EXPECT_EQ(line, kFrameTraceHeader);
  int passes = 0;
  double first_ms = -1, last_ms = 0;
  while (std::getline(trace, line)) {
    ++passes;
    last_ms = std::stod(line);
    if (first_ms < 0) first_ms = last_ms;
  }
  ASSERT_GT(passes, 10);
  const double per_second = (passes - 1) / ((last_ms - first_ms) / 1000);
  EXPECT_GT(per_second, 5.0);
  EXPECT_LT(per_second, 15.0);
  const double bound = ExpectPausedInTime(log, dir / "passes.txt");
  std::printf(
      "dummy audio device: Pause to its picture %.0f ms (%.0f ms of machine time, at most %.0f)\n",
      log.PauseToPicture() * 1000, log.PauseToPictureMachineSeconds() * 1000, bound * 1000);
}

// The host stalls for 0.6 s (a busy machine): the sound queue runs dry,
// which counts as an underrun, the device is kept, and the window goes on in
// step with it from where the sound resumes.
TEST_F(LiveWindow, HostStallEmptiesTheSoundQueueAndTheWindowRecovers) {
  HostOptions options;
  options.from = 12.8;
  bool stalled = false;
  double stall_end = 0;
  ::testing::internal::CaptureStderr();
  const ShownLog log = RunWindowFor(options, 5.0, -1, [&](ShownLog& l) {
    if (stalled) return;
    stalled = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    stall_end = l.shows.back().wall + 0.6;
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stalled);
  ExpectInStep(log);
  EXPECT_GE(log.Underruns(), 1u) << "the stall was not heard";
  EXPECT_EQ(err, "") << "the device was given up";
  const auto after = std::find_if(log.shows.begin(), log.shows.end(),
                                  [&](const ShownLog::Show& s) { return s.wall > stall_end; });
  ASSERT_NE(after, log.shows.end());
  EXPECT_GT(log.shows.back().heard_time, after->heard_time) << "nothing heard after the stall";
}

// A PulseAudio server of the test's own: a null sink, a socket in a private
// runtime directory, anonymous clients, real-time scheduling if allowed;
// ended with the test. (As root it
// warns that it is not meant to run so, and runs.)
class PulseServer {
 public:
  PulseServer() {
    if (access("/usr/bin/pulseaudio", X_OK) != 0) return;
    std::filesystem::create_directories(dir_.path() / "run");
    std::filesystem::create_directories(dir_.path() / "home");
    socket_ = dir_ / "native";
    server_ = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{"/usr/bin/pulseaudio", "-n", "--daemonize=no",
                                 "--exit-idle-time=-1", "--disallow-exit", "--log-target=stderr",
                                 // its own real-time budget where the system grants one, so
                                 // a busy machine does not starve it
                                 "--realtime=yes", "--high-priority=yes", "-L",
                                 "module-null-sink sink_name=silence", "-L",
                                 "module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
        testing::ChildProcess::Options{
            .env = {"XDG_RUNTIME_DIR=" + dir_ / "run", "HOME=" + dir_ / "home"}});
    for (int i = 0; i < 500 && !std::filesystem::exists(socket_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~PulseServer() {
    if (!server_) return;
    server_->Signal(SIGTERM);
    server_->Wait(std::chrono::seconds(5));
  }
  bool Ready() const { return server_ && std::filesystem::exists(socket_); }
  std::string Address() const { return "unix:" + socket_; }

 private:
  testing::ScratchDir dir_;
  std::string socket_;
  std::unique_ptr<testing::ChildProcess> server_;
};

// The sound server's view of our stream: its "Latency" lines (the buffer
// it holds and the sink's).
std::string StreamLatency(const std::string& server) {
  const testing::ProcessResult r =
      testing::RunProcess({"/usr/bin/pactl", "list", "sink-inputs"}, {"PULSE_SERVER=" + server},
                          std::chrono::seconds(10));
  std::string lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.find("Latency") != std::string::npos)
      lines += line.substr(line.find_first_not_of(" \t")) + "; ";
  }
  return lines;
}

// A real sound server: 20 s of the presentation through PulseAudio's null
// sink, which takes sound at its own clock's rate. No underrun, pictures in
// step with what it has played.
TEST_F(LiveWindow, PulseAudioServerPacesTwentySecondsInStep) {
  PulseServer pulse;
  if (!pulse.Ready()) GTEST_SKIP() << "PulseAudio is not available";
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  setenv("PULSE_SERVER", pulse.Address().c_str(), 1);
  testing::ScratchDir dir;
  HostOptions options;
  options.from = 12.8;
  options.trace_frames_path = dir / "passes.txt";
  const ShownLog log = RunWindowFor(
      options, 20.0, 16.0, [&](ShownLog& l) { l.sink_latency = StreamLatency(pulse.Address()); });
  unsetenv("PULSE_SERVER");
  ExpectInStep(log);
  EXPECT_THAT(log.sink_latency, ::testing::HasSubstr("Latency")) << "our stream was not playing";
  const double bound = ExpectPausedInTime(log, dir / "passes.txt");
  std::printf(
      "PulseAudio: %s Pause to its picture %.0f ms (%.0f ms of machine time, at most %.0f)\n",
      log.sink_latency.c_str(), log.PauseToPicture() * 1000,
      log.PauseToPictureMachineSeconds() * 1000, bound * 1000);
}

SDL_Event KeyEvent(uint32_t window_id, SDL_Scancode code, bool down, uint16_t mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window_id;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  e.key.keysym.mod = mod;
  return e;
}

// Pause goes to the program as its six bytes and freezes the song, and
// again resumes it; the arrow Right seeks as keypad plus does (with
// -debug); F11, Alt+Enter and F12 stay with the host: full screen on and
// off, a screenshot in the working directory (with no pictures folder: a
// home of its own).
TEST_F(LiveWindow, KeysReachTheProgramOrTheHost) {
  testing::ScratchDir dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", dir.path().c_str(), 1);
  HostOptions options;
  options.from = 3.0;
  options.program_args = {"-debug"};
  bool paused_after_pause = false, full_after_f11 = false, windowed_after_alt_enter = true;
  bool resumed_after_second_pause = false;
  int32_t ticks_before_right = 0, ticks_after_right = 0;
  int shown_width = 0, shown_height = 0;  // at the screenshot
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    SDL_Window* window = SDL_GetWindowFromID(frame.window_id);
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    const auto press = [&frame](SDL_Scancode key, uint16_t mod = KMOD_NONE) {
      Push(KeyEvent(frame.window_id, key, true, mod));
      Push(KeyEvent(frame.window_id, key, false, mod));
    };
    switch (frame.index) {
      case 2:
        press(SDL_SCANCODE_PAUSE);
        break;
      case 4:
        paused_after_pause = frame.intro->music.MusicPaused != 0;
        ticks_before_right = frame.intro->music.MusicTickCount;
        press(SDL_SCANCODE_F11);
        press(SDL_SCANCODE_RIGHT);
        break;
      case 6:
        full_after_f11 = full;
        ticks_after_right = frame.intro->music.MusicTickCount;
        press(SDL_SCANCODE_RETURN, KMOD_LALT);
        press(SDL_SCANCODE_PAUSE);
        break;
      case 8:
        windowed_after_alt_enter = !full;
        resumed_after_second_pause = frame.intro->music.MusicPaused == 0;
        SDL_GetWindowSize(window, &shown_width, &shown_height);
        press(SDL_SCANCODE_F12);
        break;
      case 10: {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        Push(quit);
        break;
      }
      default:
        break;
    }
  };
  ::testing::internal::CaptureStdout();
  const int code = RunLive(options, hooks);
  const std::string out = ::testing::internal::GetCapturedStdout();
  std::filesystem::current_path(previous);
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(paused_after_pause);
  EXPECT_TRUE(resumed_after_second_pause);
  // Paused just after 3.0; Right goes to the next whole pattern.
  EXPECT_LT(ticks_before_right, 4 * 384);
  EXPECT_EQ(ticks_after_right, 4 * 384);
  EXPECT_TRUE(full_after_f11);
  EXPECT_TRUE(windowed_after_alt_enter);
  const std::string shot = dir / "quellorbinade-0001.png";
  EXPECT_THAT(out, HasSubstr("screenshot saved as " + shot));
  Image image;
  std::string error;
  ASSERT_TRUE(ReadPng(shot, image, error)) << error;
  // The picture as shown: the window's 4:3 area (the window may still be
  // changing size after leaving full screen, so only its shape is known).
  EXPECT_GE(image.height, 400);
  EXPECT_LE(image.height, shown_height);
  EXPECT_NEAR(image.width, image.height * 4 / 3.0, 1.0);
}

// Full screen with no window manager to grant it: the window covers the
// display and shows the whole picture in its 4:3 shape with black bars;
// back in a window and in full screen again (two presses of F11), the same.
TEST_F(LiveWindow, FullScreenShowsTheWholePictureWithBars) {
  HostOptions options;
  options.from = 6.1;  // the title over the ball: detail all over the picture
  options.look = Look::kRaw;
  options.fullscreen = true;
  struct Check {
    bool full = false;
    ViewRect window, shown;
    double distance = 1e9;
    int bars = 255;
  };
  std::vector<Check> checks;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (frame.index % 8 != 7) return;
    SDL_Window* window = SDL_GetWindowFromID(frame.window_id);
    Check c;
    c.full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_GetWindowPosition(window, &c.window.x, &c.window.y);
    SDL_GetWindowSize(window, &c.window.width, &c.window.height);
    c.shown = FitFourByThree(c.window.width, c.window.height);
    c.shown.x += c.window.x;
    c.shown.y += c.window.y;
    const Screen screen(screen_file_);
    ASSERT_EQ(screen.width, 1280);
    ASSERT_EQ(screen.height, 1024);
    c.distance = DistanceFromPicture(screen, c.shown, *frame.picture);
    c.bars = BrightestOutside(screen, c.window, c.shown);
    checks.push_back(c);
    if (checks.size() == 3) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      Push(quit);
      return;
    }
    Push(KeyEvent(frame.window_id, SDL_SCANCODE_F11, true));
    Push(KeyEvent(frame.window_id, SDL_SCANCODE_F11, false));
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  ASSERT_EQ(checks.size(), 3u);
  for (size_t i = 0; i < checks.size(); ++i) {
    const Check& c = checks[i];
    EXPECT_EQ(c.full, i != 1) << "check " << i;
    if (c.full) {
      EXPECT_EQ(c.window, (ViewRect{0, 0, 1280, 1024})) << "check " << i;
      EXPECT_EQ(c.shown, (ViewRect{0, 32, 1280, 960})) << "check " << i;
    } else {
      EXPECT_LT(c.window.width, 1280) << "check " << i;
    }
    EXPECT_LT(c.distance, 2.0) << "check " << i;
    EXPECT_LE(c.bars, 8) << "check " << i;
  }
}

// The window's screen area from frame's window as the X server shows it.
ViewRect ShownOnScreen(const LiveFrame& frame) {
  SDL_Window* window = SDL_GetWindowFromID(frame.window_id);
  ViewRect w;
  SDL_GetWindowPosition(window, &w.x, &w.y);
  SDL_GetWindowSize(window, &w.width, &w.height);
  ViewRect shown = FitFourByThree(w.width, w.height);
  shown.x += w.x;
  shown.y += w.y;
  return shown;
}

// Without a graphics card (the X server here has none) OpenGL would run on
// the processor: the window draws without a renderer, straight into the
// window system's buffer, and the picture reaches the screen.
TEST_F(LiveWindow, WithoutAGraphicsCardTheWindowDrawsStraightIntoItsBuffer) {
  unsetenv("SDL_RENDER_DRIVER");
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  HostOptions options;
  options.from = 6.1;  // the title over the ball: detail all over the picture
  options.look = Look::kRaw;
  bool has_renderer = true;
  double distance = 1e9;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (frame.index != 10) return;
    has_renderer = SDL_GetRenderer(SDL_GetWindowFromID(frame.window_id)) != nullptr;
    distance = DistanceFromPicture(Screen(screen_file_), ShownOnScreen(frame), *frame.picture);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_FALSE(has_renderer);
  EXPECT_LT(distance, 2.0);
}

// The first difference between the screen's rectangle r and an RGB888
// picture of its size ("" when there is none).
std::string FirstDifference(const Screen& s, const ViewRect& r, const std::vector<uint8_t>& rgb) {
  if (rgb.size() != size_t(r.width) * r.height * 3) return "the look is not of the shown size";
  if (r.x < 0 || r.y < 0 || r.x + r.width > s.width || r.y + r.height > s.height) {
    return "the picture is not on the screen";
  }
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int want = rgb[(size_t(y) * r.width + x) * 3 + c];
        const int got = s.Channel(r.x + x, r.y + y, c);
        if (got != want) {
          std::ostringstream out;
          out << "pixel (" << x << ", " << y << ") channel " << c << ": " << got << ", the look "
              << want;
          return out.str();
        }
      }
    }
  }
  return "";
}

// The mean difference of the screen's rectangle r from an RGB888 picture of
// its size, in levels (0..255).
double MeanDifference(const Screen& s, const ViewRect& r, const std::vector<uint8_t>& rgb) {
  if (rgb.size() != size_t(r.width) * r.height * 3) return 255;
  double total = 0;
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        total += std::abs(s.Channel(r.x + x, r.y + y, c) - rgb[(size_t(y) * r.width + x) * 3 + c]);
      }
    }
  }
  return total / (double(r.width) * r.height * 3);
}

// Drawn by the processor (SDL's software renderer asked for: the window
// draws without one), the window shows the look made at the size the
// picture is drawn, as a still of that size has it, bit for bit: at the
// size asked for, with bars at either side or above and below, after the
// window is resized, and in full screen. A renderer asked for by name
// (OpenGL, which scales the look's pass itself) still shows the picture.
TEST_F(LiveWindow, DrawnByTheProcessorTheWindowShowsTheLookMadeAtTheShownSize) {
  struct Step {
    int width, height;  // the window's; 0: full screen
  };
  struct Case {
    const char* name;
    Look look;
    const char* driver;       // SDL_RENDER_DRIVER
    const char* renderer;     // the window's; "": none
    std::vector<Step> steps;  // the first is --window's size
  } const cases[] = {
      {"crt", Look::kCrt, "software", "", {{640, 480}, {1000, 600}, {700, 700}, {0, 0}}},
      {"raw", Look::kRaw, "software", "", {{900, 500}, {643, 485}}},
      {"crt, OpenGL", Look::kCrt, "opengl", "opengl", {{800, 600}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's OpenGL on the processor leaves its worker threads running to
    // the end of the process, among which the leak checker's stop at exit
    // now and then crashes (a fault of the tool, not a leak): this row runs
    // in the other builds.
    if (std::string_view(test.driver) == "opengl") continue;
#endif
    setenv("SDL_RENDER_DRIVER", test.driver, 1);
    HostOptions options;
    options.from = 6.1;  // the title over the ball: detail all over the picture
    options.look = test.look;
    options.window_size = OutputSize{test.steps[0].width, test.steps[0].height};
    size_t step = 0;
    int settled = 0;  // pictures shown at the step's size
    std::vector<std::string> differences;
    std::vector<ViewRect> checked;
    std::vector<double> distances;
    std::string renderer;
    LiveHooks hooks;
    hooks.after_show = [&](const LiveFrame& frame) {
      if (step >= test.steps.size()) return;
      SDL_Window* window = SDL_GetWindowFromID(frame.window_id);
      SDL_Renderer* drawing = SDL_GetRenderer(window);
      SDL_RendererInfo info{};
      renderer = drawing && SDL_GetRendererInfo(drawing, &info) == 0 ? info.name : "";
      // The size the picture was laid out for: the renderer's output's, or
      // the window's buffer's.
      int width = 0, height = 0;
      if (drawing) {
        SDL_GetRendererOutputSize(drawing, &width, &height);
      } else if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
        width = surface->w, height = surface->h;
      }
      const Step& want = test.steps[step];
      const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      const bool there = want.width == 0 ? full && width == 1280 && height == 1024
                                         : !full && width == want.width && height == want.height;
      if (!there || ++settled < 4) return;
      ViewRect shown = FitFourByThree(width, height);
      int x = 0, y = 0;
      SDL_GetWindowPosition(window, &x, &y);
      const Screen screen(screen_file_);
      std::vector<uint8_t> look;
      ApplyFilter(*frame.picture, test.look, shown.width, shown.height, look);
      checked.push_back(shown);
      shown.x += x;
      shown.y += y;
      differences.push_back(FirstDifference(screen, shown, look));
      distances.push_back(MeanDifference(screen, shown, look));
      settled = 0;
      if (++step == test.steps.size()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        Push(quit);
      } else if (test.steps[step].width == 0) {
        Push(KeyEvent(frame.window_id, SDL_SCANCODE_F11, true));
        Push(KeyEvent(frame.window_id, SDL_SCANCODE_F11, false));
      } else {
        SDL_SetWindowSize(window, test.steps[step].width, test.steps[step].height);
      }
    };
    EXPECT_EQ(RunLive(options, hooks), 0);
    EXPECT_EQ(renderer, test.renderer);
    const bool drawing_by_card = *test.renderer != 0;
    ASSERT_EQ(checked.size(), test.steps.size());
    for (size_t i = 0; i < checked.size(); ++i) {
      const Step& s = test.steps[i];
      const ViewRect fitted =
          s.width == 0 ? FitFourByThree(1280, 1024) : FitFourByThree(s.width, s.height);
      EXPECT_EQ(checked[i], fitted) << "step " << i;
      // Scaled by a graphics card the pixels are the card's own, near the
      // look's.
      if (!drawing_by_card) {
        EXPECT_EQ(differences[i], "") << "step " << i;
      } else {
        EXPECT_LT(distances[i], 2.0) << "step " << i;
      }
    }
  }
}

// Drawn by the processor, the overlay is still drawn over the look: a
// message (the sound level's) changes the picture in its corner and
// nowhere else.
TEST_F(LiveWindow, DrawnByTheProcessorTheOverlayIsDrawnOverTheLook) {
  HostOptions options;
  options.from = 6.1;
  options.window_size = OutputSize{800, 600};
  int changed = 0;
  ViewRect where{1 << 20, 1 << 20, 0, 0};  // right and bottom as width and height
  std::string message;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (frame.index == 3) {
      Push(KeyEvent(frame.window_id, SDL_SCANCODE_DOWN, true));
      Push(KeyEvent(frame.window_id, SDL_SCANCODE_DOWN, false));
    }
    if (frame.index < 3 || !frame.message || !message.empty()) return;
    message = *frame.message;
    SDL_Window* window = SDL_GetWindowFromID(frame.window_id);
    ViewRect shown = FitFourByThree(800, 600);
    SDL_GetWindowPosition(window, &shown.x, &shown.y);
    std::vector<uint8_t> look;
    ApplyFilter(*frame.picture, options.look, shown.width, shown.height, look);
    const Screen screen(screen_file_);
    for (int y = 0; y < shown.height; ++y) {
      for (int x = 0; x < shown.width; ++x) {
        bool same = true;
        for (int c = 0; c < 3; ++c) {
          same = same && screen.Channel(shown.x + x, shown.y + y, c) ==
                             look[(size_t(y) * shown.width + x) * 3 + c];
        }
        if (same) continue;
        ++changed;
        where.x = std::min(where.x, x), where.y = std::min(where.y, y);
        where.width = std::max(where.width, x + 1), where.height = std::max(where.height, y + 1);
      }
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_EQ(message, "volume 90 %");
  EXPECT_GT(changed, 500);
  EXPECT_LT(where.width, 400) << "the message's right edge";
  EXPECT_LT(where.height, 100) << "the message's bottom";
}

// A picture is drawn once, however many refreshes show it (here a paused
// layer scene): covered by another window and uncovered, the window draws
// it again.
TEST_F(LiveWindow, UncoveredWindowShowsItsPictureAgain) {
  HostOptions options;
  options.from = 9.0;  // the ground planes: paused, every picture the same
  options.look = Look::kRaw;
  uint64_t paused_at = 0;
  double before = 1e9, after = 1e9;
  LiveHooks hooks;
  hooks.after_show = [&](const LiveFrame& frame) {
    if (frame.index == 2) {
      Push(KeyEvent(frame.window_id, SDL_SCANCODE_PAUSE, true));
      return;
    }
    if (paused_at == 0) {
      if (frame.intro->music.MusicPaused) paused_at = frame.index;
      return;
    }
    const ViewRect shown = ShownOnScreen(frame);
    if (frame.index == paused_at + 10) {
      before = DistanceFromPicture(Screen(screen_file_), shown, *frame.picture);
      testing::CoverAndUncover(display_, shown.x, shown.y, shown.width, shown.height);
    } else if (frame.index == paused_at + 20) {
      after = DistanceFromPicture(Screen(screen_file_), shown, *frame.picture);
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      Push(quit);
    }
  };
  EXPECT_EQ(RunLive(options, hooks), 0);
  EXPECT_LT(before, 2.0);
  EXPECT_LT(after, 2.0);
}

// No audio device: the sound library's own complaints stay off the console;
// one line of ours says so, and the presentation runs (here its last tenth
// of a pattern) to its end.
TEST_F(LiveWindow, WithoutAnAudioDeviceOneLineSaysSo) {
  // Under the leak checker the window system's session bus client leaves a
  // block behind at exit; it is its own.
  testing::ScratchDir dir;
  const std::string suppressions = dir / "lsan.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  const std::string last_tenth = std::to_string(q2::SongLengthOf(q2::EmbeddedModule()) - 1) + ".9";
  const testing::ProcessResult r =
      testing::RunProcess({testing::ProgramPath(), "--from", last_tenth},
                          {"DISPLAY=" + display_, "SDL_AUDIODRIVER=alsa", "AUDIODEV=nosuchdevice",
                           "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions},
                          std::chrono::seconds(60));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.err, ::testing::StartsWith("quellorbinade: no audio device"));
  EXPECT_EQ(testing::CountLines(r.err), 1) << r.err;
}

TEST(LiveWithoutDisplay, SaysSoInOneLineAndSuggestsRendering) {
  const testing::ProcessResult r = testing::RunProcess(
      {testing::ProgramPath()}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("no display available"));
  EXPECT_THAT(r.err, HasSubstr("--render"));
  EXPECT_EQ(testing::CountLines(r.err), 1) << r.err;
}

// The program itself, its window destroyed by another client (as xkill or a
// window manager's forced close does): it ends as on Escape, with exit code 0
// and nothing from the libraries; in the sanitizer build that includes the
// leak check at exit, which leaves the system libraries' own leaks out.
TEST_F(LiveWindow, WindowDestroyedFromOutsideEndsTheProgramAsClosingIt) {
  testing::ChildProcess program({testing::ProgramPath(), "--mute"}, {});
  unsigned long window = 0;
  for (int i = 0; i < 3000 && !window && program.RunsFor(std::chrono::milliseconds(10)); ++i) {
    window = testing::FindWindowTitled(display_, "quellorbinade 2");
  }
  ASSERT_NE(window, 0u) << program.Wait(std::chrono::seconds(1)).err;
  ASSERT_TRUE(program.RunsFor(std::chrono::seconds(1)));            // showing frames by now
  window = testing::FindWindowTitled(display_, "quellorbinade 2");  // SDL may have made it anew
  testing::DestroyWindow(display_, window);
  const testing::ProcessResult r = program.Wait(std::chrono::seconds(60));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
}

// The program in its window with a sound trace (written under a temporary
// name until complete) in dir, once it shows frames (window 0: it never
// did).
struct WatchedProgram {
  std::unique_ptr<testing::ChildProcess> program;
  unsigned long window = 0;
  std::string trace;

  WatchedProgram(const std::string& display, const std::filesystem::path& dir,
                 testing::ChildProcess::Options options = {}) {
    trace = (dir / "sound.txt").string();
    options.env.push_back("DISPLAY=" + display);
    program = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{testing::ProgramPath(), "--from", "13", "--trace-sound", trace},
        options);
    for (int i = 0; i < 3000 && !window && program->RunsFor(std::chrono::milliseconds(10)); ++i) {
      window = testing::FindWindowTitled(display, "quellorbinade 2");
    }
    // Showing frames by now, in its final window (SDL may make the window
    // anew for the renderer it picks).
    if (window && program->RunsFor(std::chrono::seconds(1))) {
      window = testing::FindWindowTitled(display, "quellorbinade 2");
    }
  }
};

// Every file in dir, by name.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Escape in the window as the X server delivers it, with the graphics
// driver the window system offers (Mesa's, on the processor): exit code 0
// and nothing on standard error; in the sanitizer build that includes the
// leak check at exit, with the driver's own leaks left out by name.
TEST_F(LiveWindow, EscapeWithTheWindowSystemsOwnDriverEndsCleanly) {
  unsetenv("SDL_RENDER_DRIVER");
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  testing::ScratchDir dir;
  WatchedProgram watched(display_, dir.path(), {.env = {"SDL_AUDIODRIVER=dummy"}});
  ASSERT_NE(watched.window, 0u) << watched.program->Wait(std::chrono::seconds(1)).err;
  testing::PressKey(display_, watched.window, "Escape");
  const testing::ProcessResult r = watched.program->Wait(std::chrono::seconds(60));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
}

// A lost connection to the X server (the server ended; the client killed,
// as xkill does) ends the program as closing its window: one line, exit code
// 0, the trace complete under its name and no temporary left.
TEST_F(LiveWindow, LostConnectionToTheWindowSystemEndsTheProgramAsClosingItsWindow) {
  for (const bool kill_server : {true, false}) {
    SCOPED_TRACE(kill_server ? "the server ended" : "the client killed");
    q2::testing::VirtualXServer own;
    if (kill_server) {
      ASSERT_TRUE(own.Start("1280x1024"));
    }
    const std::string display = kill_server ? own.Display() : display_;
    testing::ScratchDir dir;
    WatchedProgram watched(display, dir.path(), {.env = {"SDL_AUDIODRIVER=dummy"}});
    ASSERT_NE(watched.window, 0u) << watched.program->Wait(std::chrono::seconds(1)).err;
    if (kill_server) {
      own.Stop();
    } else {
      testing::KillClientOf(display, watched.window);
    }
    const testing::ProcessResult r = watched.program->Wait(std::chrono::seconds(60));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "quellorbinade: the connection to the window system was lost\n");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"sound.txt"});
    EXPECT_GT(testing::CountLines(testing::ReadWholeFile(watched.trace)), 100);
  }
}

// A termination request, a hang-up (the terminal closed) and a broken pipe
// end the window as closing it does, its standard output broken as well.
TEST_F(LiveWindow, TerminationHangUpAndBrokenPipeEndTheProgramAsClosingItsWindow) {
  for (const int number : {SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(number));
    testing::ScratchDir dir;
    WatchedProgram watched(display_, dir.path(),
                           {.env = {"SDL_AUDIODRIVER=dummy"}, .broken_stdout = number == SIGPIPE});
    ASSERT_NE(watched.window, 0u) << watched.program->Wait(std::chrono::seconds(1)).err;
    watched.program->Signal(number);
    const testing::ProcessResult r = watched.program->Wait(std::chrono::seconds(60));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"sound.txt"});
  }
}

}  // namespace
}  // namespace host
