/*
 * Runs the program in a window and keeps it in step with real time. RunLive first makes sure there
 * is a display, then RunSession prepares the machine and hangs a LiveSession on its two hooks:
 * after start-up the window opens, and at the end of a frame the session scans out, advances the
 * clock, hands over sound, shows the picture and reads events. RunProgram stays in control
 * throughout, so the window is closed by sending the program Escape. The audio queue sets the pace
 * while a device is open, the wall clock otherwise.
 */
#include "host/live_frontend.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "driver/startup.h"
#include "host/frame_clock.h"
#include "host/frame_pacing.h"
#include "host/key_mapping.h"
#include "host/png_io.h"
#include "host/run_extras.h"
#include "host/sdl_audio.h"
#include "host/sdl_window.h"
#include "host/song_seek.h"
#include "host/window_system_errors.h"
#include "pc/pc.h"
#include "state/intro.h"

namespace host {
namespace {

// A release is the press byte with its top bit set.
constexpr uint8_t kEscapePress = 0x01;
constexpr uint8_t kEscapeRelease = 0x81;
constexpr double kAudioStallSeconds = 1.0;

// Thrown from a hook to leave RunProgram early; RunSession catches it, prints the message and
// returns the exit code.
struct LiveStopped {
  int exit_code;
  std::string message;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void SleepSeconds(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The first free quellorbinade-NNNN.png in the working directory.
std::string ScreenshotName() {
  for (int i = 1; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "quellorbinade-%04d.png", i);
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) return name;
  }
  return "quellorbinade-9999.png";
}

// Keeps references to the options, hooks and intro, so all three must outlive it.
class LiveSession {
 public:
  LiveSession(const HostOptions& options, const LiveHooks& hooks, const q2::Intro& intro)
      : options_(options),
        hooks_(hooks),
        intro_(intro),
        fps_(options.fps.value_or(kLiveDefaultFps)) {}

  void AfterStartup(pc::Pc&) {
    std::string error;
    if (!window_.Open(options_.fullscreen, options_.look, error)) {
      throw LiveStopped{1, "no display available (" + error +
                               "); use --render PATH to write the presentation to a file"};
    }
    // Missing sound does not end the run as a missing window does. The device itself is opened
    // later, in AdvanceMachine, where the machine's rate is at hand.
    if (!options_.mute && InitAudio()) audio_wanted_ = true;
  }

  void EndOfFrame(pc::Pc& pc) {
    // Both clocks get their zero point at the first frame, so time spent on start-up and opening
    // the window does not count as lag to catch up.
    if (frames_ == 0) {
      first_clock_ = pc.clock.Now();
      wall_start_ = Clock::now();
    }
    // Scanned out before the clock moves, but shown only after the wait inside AdvanceMachine: the
    // picture is this frame's and appears when it is due.
    pc::Scanout(pc, picture_);
    AdvanceMachine(pc);
    window_.Show(picture_);
    // The hook is lent a pointer to picture_, which the next frame's scanout writes over.
    if (hooks_.after_show) hooks_.after_show({frames_, window_.Id(), &picture_, &intro_});
    ++frames_;
    HandleEvents(pc);
  }

 private:
  // Moves the machine clock on by one frame, hands its sound to the device
  // and waits until the frame is due.
  void AdvanceMachine(pc::Pc& pc) {
    const uint64_t now = pc.clock.Now();
    uint64_t target;
    if (fps_ > 0) {
      // Reckoned from the first frame by number, not by adding a step to the current clock, so
      // rounding cannot build up over a long run.
      target = first_clock_ + FrameStartClock(frames_ + 1, static_cast<uint32_t>(fps_));
    } else {
      // As fast as the host allows: the machine catches up with real time.
      const double real = audio_.IsOpen() ? played_seconds() + AudioQueueTarget(0, audio_.RateHz())
                                          : SecondsSince(wall_start_);
      // At least one clock unit ahead, so the machine still moves when it is already past real
      // time.
      target = std::max(now + 1, first_clock_ + pc::MachineClock::FromSeconds(real));
    }
    pc.clock.AdvanceTo(pc, target);
    pc.audio.TakeAll(samples_);
    if (audio_wanted_ && !audio_.IsOpen()) OpenAudio(pc.audio.rate_hz);
    if (audio_.IsOpen()) {
      // The samples are at the machine's present rate, so a device running at another one is
      // reopened before they are queued.
      if (audio_.RateHz() != pc.audio.rate_hz) OpenAudio(pc.audio.rate_hz);
      // Two samples, left and right, make one moment of sound: 882 samples at 44100 Hz last 0.01
      // s.
      const double frame_seconds = double(samples_.size() / 2) / pc.audio.rate_hz;
      const double queue_target = AudioQueueTarget(frame_seconds, pc.audio.rate_hz);
      // Without a fixed frame rate there is no wait here, because the target above already follows
      // the sound played.
      if (fps_ > 0) WaitForAudioQueue(queue_target);
      audio_.Queue(samples_);
      queued_seconds_ += frame_seconds;
      return;
    }
    if (fps_ > 0) {
      // Machine time since the first frame, to be held against wall time since the same moment.
      const double machine = double(target - first_clock_) / pc::MachineClock::kHz;
      SleepSeconds(wall_pacer_.WaitSeconds(machine, SecondsSince(wall_start_)));
    }
  }

  // A device that stops taking sound must not stop the window: after a
  // second without progress the run goes on silent, paced by the wall clock.
  void WaitForAudioQueue(double target) {
    const auto start = Clock::now();
    while (audio_.QueuedSeconds() > target) {
      if (SecondsSince(start) > kAudioStallSeconds) {
        std::fprintf(stderr, "quellorbinade: the audio device stopped playing; running silent\n");
        audio_.Close();
        audio_wanted_ = false;  // the wall clock, started with the first frame, takes over
        return;
      }
      SDL_Delay(1);
    }
  }

  void OpenAudio(uint32_t rate_hz) {
    if (!audio_.Open(rate_hz)) {
      std::fprintf(stderr, "quellorbinade: no audio device (%s); running silent\n", SDL_GetError());
      audio_wanted_ = false;
    }
  }

  // Sound handed over less what still waits: 10 s queued in all with 0.1 s left means 9.9 s
  // played.
  double played_seconds() const { return queued_seconds_ - audio_.QueuedSeconds(); }

  void HandleEvents(pc::Pc& pc) {
    // The window system's record stays set, so window_lost_ makes sure Escape is sent for it only
    // once.
    if (WindowLostByWindowSystem() && !window_lost_) {
      window_lost_ = true;  // destroyed from outside: as closing it
      RequestEnd(pc);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          RequestEnd(pc);
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) RequestEnd(pc);
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          HandleKey(pc, e.key);
          break;
        default:
          break;
      }
    }
  }

  // Closing the window is Escape: the program ends through its own Shutdown.
  void RequestEnd(pc::Pc& pc) {
    // Press and release go together, so the program is not left with a key held down.
    pc.PressKeyByte(kEscapePress);
    pc.PressKeyByte(kEscapeRelease);
  }

  void HandleKey(pc::Pc& pc, const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    const SDL_Scancode code = key.keysym.scancode;
    const bool alt = key.keysym.mod & KMOD_ALT;
    // The host's own keys do not reach the machine.
    if (code == SDL_SCANCODE_F11 || code == SDL_SCANCODE_F12 ||
        ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && alt)) {
      // Repeats and releases do nothing but still reach the return below; otherwise the machine
      // would see the release of a key whose press it never got.
      if (down && !key.repeat) {
        if (code == SDL_SCANCODE_F12) {
          SaveScreenshot();
        } else {
          window_.ToggleFullscreen();
        }
      }
      return;
    }
    const ScanBytes bytes = ScanCodeBytes(ViewerKey(code), down);
    // A key can stand for several bytes, which must arrive in order; a count of 0 sends nothing.
    for (uint8_t i = 0; i < bytes.count; ++i) pc.PressKeyByte(bytes.bytes[i]);
  }

  void SaveScreenshot() {
    const ViewRect rect = window_.ShownRect();
    Image image{rect.width, rect.height, 3, window_.ShownPixels()};
    // Saves only when the pixels exactly fill the rectangle at three bytes each, 921600 for 640 x
    // 480. The cast comes first so that the product is not computed in int.
    if (image.pixels.size() != size_t(rect.width) * rect.height * 3 || image.pixels.empty()) return;
    const std::string name = ScreenshotName();
    std::string error;
    if (!WritePng(name, image, error)) {
      std::fprintf(stderr, "quellorbinade: screenshot not saved: %s\n", error.c_str());
      return;
    }
    std::error_code ec;
    const std::string where = std::filesystem::absolute(name, ec).string();
    std::printf("screenshot saved as %s\n", where.c_str());
    std::fflush(stdout);
  }

  const HostOptions& options_;
  const LiveHooks& hooks_;
  const q2::Intro& intro_;
  const int fps_;
  SdlWindow window_;
  SdlAudio audio_;
  // Cleared when a device cannot be opened or stalls, which keeps AdvanceMachine from trying again
  // at every frame.
  bool audio_wanted_ = false;
  bool window_lost_ = false;
  double queued_seconds_ = 0;  // sound handed to the audio device (any device) so far
  WallPacer wall_pacer_;
  pc::Picture picture_;
  std::vector<int16_t> samples_;
  uint64_t frames_ = 0;
  uint64_t first_clock_ = 0;
  Clock::time_point wall_start_;
};

int RunSession(const HostOptions& options, const LiveHooks& hooks) {
  RunMachine run(!options.mute);
  pc::Pc& machine = run.machine;
  q2::Intro& intro = run.intro;
  std::string error;
  if (!run.Prepare(options.module_path, options.trace_sound_path, error)) {
    std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
    return 1;
  }
  LiveSession session(options, hooks, intro);
  // This hook and the next capture locals by reference, so the program has to run inside this
  // function. The starting row is set before the window opens.
  machine.hooks.after_startup = [&](pc::Pc& pc) {
    if (options.from) SeekToRow(intro, *options.from);
    session.AfterStartup(pc);
  };
  machine.hooks.end_of_frame = [&session](pc::Pc& pc) { session.EndOfFrame(pc); };
  try {
    const int code = q2::RunProgram(intro, options.program_args);
    // Reached only when the program returns by itself; a LiveStopped skips the trace. A trace that
    // cannot be finished or committed turns the exit code into 1.
    PendingOutput trace;
    if (!run.FinishTrace(trace, error) || !trace.Commit(error)) {
      machine.console.Flush();
      std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
      return 1;
    }
    return code;
  } catch (const LiveStopped& stop) {
    machine.console.Flush();
    std::fprintf(stderr, "quellorbinade: %s\n", stop.message.c_str());
    return stop.exit_code;
  }
}

bool Set(const char* name) {
  const char* value = SDL_getenv(name);
  // A variable that is set but empty counts as not set.
  return value && *value;
}

// SDL falls back to drivers that draw nowhere when it finds no display;
// they count only when asked for by name (SDL_VIDEODRIVER).
bool ShowsNothing(const char* driver) {
  if (!driver) return true;
  const std::string name = driver;
  return (name == "offscreen" || name == "dummy" || name == "evdev") && !Set("SDL_VIDEODRIVER");
}

}  // namespace

int RunLive(const HostOptions& options, const LiveHooks& hooks) {
  WatchWindowSystemErrors();
  std::string problem;
  if (!Set("SDL_VIDEODRIVER") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    // Probing would only add the window systems' own complaints.
    problem = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    problem = SDL_GetError();
  } else if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
    problem = "no window system found";
  }
  if (!problem.empty()) {
    std::fprintf(stderr,
                 "quellorbinade: no display available (%s); use --render PATH to write the "
                 "presentation to a file\n",
                 problem.c_str());
    SDL_Quit();
    return 1;
  }
  // The session, with its window and audio device, is destroyed when RunSession returns, so
  // SDL_Quit comes after them.
  const int code = RunSession(options, hooks);
  SDL_Quit();
  return code;
}

}  // namespace host
