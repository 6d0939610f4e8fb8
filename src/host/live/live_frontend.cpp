#include "host/live/live_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "host/extras/run_extras.h"
#include "host/live/end_signals.h"
#include "host/live/frame_pacing.h"
#include "host/live/sdl_audio.h"
#include "host/live/sdl_window.h"
#include "host/live/system_leaks.h"
#include "host/live/window_system_errors.h"
#include "host/output/png_io.h"
#include "host/run/key_mapping.h"
#include "host/run/run_core.h"
#include "pc/pc.h"
#include "state/intro.h"

namespace host {
namespace {

struct LiveStopped {
  int exit_code;
  std::string message;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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

class LiveSession {
 public:
  LiveSession(const HostOptions& options, const LiveHooks& hooks, RunCore& core)
      : options_(options),
        hooks_(hooks),
        core_(core),
        lead_(pc::MachineClock::FromSeconds(kMachineLeadSeconds)) {}

  void AfterStartup() {
    std::string error;
    if (!window_.Open(options_.fullscreen, options_.look, error)) {
      throw LiveStopped{1, "no display available (" + error +
                               "); use --render PATH to write the presentation to a file"};
    }
    WatchWindowSystemConnection(SDL_GetWindowFromID(window_.Id()));
#ifdef __SANITIZE_ADDRESS__
    KeepLoadedLibrariesLoaded();  // the graphics driver the window's renderer loaded
#endif
    if (!options_.mute && InitAudio()) audio_wanted_ = true;
  }

  // A refresh begins: a picture that differs from the last joins the queue
  // of pictures to show at their moments.
  void OnRefresh(const Refresh& refresh) {
    if (!refresh.changed) return;
    queue_.push_back({refresh.time, core_.Picture()});
  }

  // Runs the program pass by pass until it ends.
  void Run() {
    pc::Pc& pc = core_.machine();
    wall_start_ = Clock::now();
    wall_base_ = pc.Now();
    for (;;) {
      Pace(pc);
      if (!core_.Step()) break;
      HandOverSound(pc);
      HandleEvents();
    }
  }

 private:
  struct QueuedPicture {
    uint64_t time;  // the refresh that first showed it
    std::shared_ptr<const pc::Picture> picture;
  };

  // The machine time being heard (silent: the wall clock's).
  uint64_t Heard(const pc::Pc& pc) {
    if (audio_.IsOpen()) {
      const uint64_t heard = HeardMachineTime(sound_end_, audio_.QueuedSeconds(), audio_.RateHz());
      if (heard != last_heard_) {
        last_heard_ = heard;
        heard_moved_ = Clock::now();
      }
      return heard;
    }
    const double machine = double(pc.Now() - wall_base_) / pc::MachineClock::kHz;
    // A host too slow for a while is forgiven instead of raced through.
    const uint64_t wait =
        pc::MachineClock::FromSeconds(wall_pacer_.WaitSeconds(machine, SecondsSince(wall_start_)));
    return pc.Now() > wait ? pc.Now() - wait : 0;
  }

  // Shows the refreshes as their moments are heard, until the machine may
  // run its next pass.
  void Pace(pc::Pc& pc) {
    for (;;) {
      const uint64_t heard = Heard(pc);
      ShowFor(heard);
      if (MayRunPass(pc.Now(), heard, lead_)) return;
      // Keys reach the machine as they arrive, before the next pass.
      HandleEvents(SleepUntilDue(pc, heard));
      if (!audio_.IsOpen()) continue;
      if (!audio_watch_.Playing(audio_.TakenSeconds(), SecondsSince(session_start_))) {
        std::fprintf(stderr, "quellorbinade: the audio device stopped playing; running silent\n");
        audio_.Close();
        audio_wanted_ = false;
        wall_start_ = Clock::now();
        wall_base_ = heard;
        wall_pacer_ = WallPacer{};
      }
    }
  }

  // Sleeps until the next picture's moment or the next pass is due to be
  // heard, or an event comes; false when none came.
  bool SleepUntilDue(const pc::Pc& pc, uint64_t heard) {
    uint64_t due = pc.Now() > lead_ ? pc.Now() - lead_ : 0;
    if (!queue_.empty()) due = std::min(due, queue_.front().time);
    const double since_step = audio_.IsOpen() ? SecondsSince(heard_moved_) : 0.0;
    const double wait = PaceWaitSeconds(heard, due, since_step);
    return SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(wait * 1000.0))) == 1;
  }

  // Shows the last queued picture whose moment has been heard.
  void ShowFor(uint64_t heard) {
    std::shared_ptr<const pc::Picture> due;
    uint64_t due_time = 0;
    while (!queue_.empty() && queue_.front().time <= heard) {
      due = std::move(queue_.front().picture);
      due_time = queue_.front().time;
      queue_.pop_front();
    }
    if (!due) return;
    shown_ = std::move(due);
    window_.Show(*shown_);
    if (hooks_.after_show) {
      hooks_.after_show({.index = shows_,
                         .window_id = window_.Id(),
                         .picture = shown_.get(),
                         .intro = &core_.intro(),
                         .picture_time = due_time,
                         .heard_time = heard,
                         .underruns = underruns_});
    }
    ++shows_;
  }

  // The pass's sound to the audio device.
  void HandOverSound(pc::Pc& pc) {
    pc.audio.TakeAll(samples_);
    sound_end_ = pc.clock.Now();
    if (audio_wanted_ && !audio_.IsOpen()) OpenAudio(pc.audio.rate_hz);
    if (!audio_.IsOpen()) return;
    if (audio_.RateHz() != pc.audio.rate_hz) OpenAudio(pc.audio.rate_hz);
    if (primed_ && audio_.QueuedSeconds() <= 0.0) ++underruns_;
    audio_.Queue(samples_);
    primed_ = true;
  }

  void OpenAudio(uint32_t rate_hz) {
    audio_watch_ = AudioStallWatch{};
    if (!audio_.Open(rate_hz)) {
      std::fprintf(stderr, "quellorbinade: no audio device (%s); running silent\n", SDL_GetError());
      audio_wanted_ = false;
    }
  }

  // Closing the window is the host's end request. With queued false the
  // window system has just said it has no events: it is not asked again.
  void HandleEvents(bool queued = true) {
    if (WindowLostByWindowSystem() && !window_lost_) {
      window_lost_ = true;  // destroyed from outside: as closing it
      core_.RequestEnd();
    }
    if (WindowSystemConnectionLost() && !connection_lost_) {
      connection_lost_ = true;  // the same, and nothing more reaches the screen
      window_.Abandon();
      std::fprintf(stderr, "quellorbinade: the connection to the window system was lost\n");
      core_.RequestEnd();
    }
    if (EndSignalled() && !end_signalled_) {
      end_signalled_ = true;
      core_.RequestEnd();
    }
    SDL_Event e;
    while (queued && SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          core_.RequestEnd();
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) core_.RequestEnd();
          // A picture is drawn once: an uncovered or resized window needs
          // it again (a raytraced one stands for many refreshes).
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
              e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            window_.Redraw();
          }
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          HandleKey(e.key);
          break;
        default:
          break;
      }
    }
  }

  void HandleKey(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    const SDL_Scancode code = key.keysym.scancode;
    const bool alt = key.keysym.mod & KMOD_ALT;
    // The host's own keys do not reach the machine.
    if (code == SDL_SCANCODE_F11 || code == SDL_SCANCODE_F12 ||
        ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && alt)) {
      if (down && !key.repeat) {
        if (code == SDL_SCANCODE_F12) {
          SaveScreenshot();
        } else {
          window_.ToggleFullscreen();
        }
      }
      return;
    }
    core_.DeliverKey(ViewerKey(code), down);
  }

  void SaveScreenshot() {
    const ViewRect rect = window_.ShownRect();
    Image image{rect.width, rect.height, 3, window_.ShownPixels()};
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
  RunCore& core_;
  const uint64_t lead_;
  SdlWindow window_;
  SdlAudio audio_;
  bool audio_wanted_ = false;
  bool window_lost_ = false;
  bool connection_lost_ = false;
  bool end_signalled_ = false;
  bool primed_ = false;  // sound has been queued
  AudioStallWatch audio_watch_;
  const Clock::time_point session_start_ = Clock::now();
  uint64_t underruns_ = 0;         // passes whose sound found the queue empty
  uint64_t sound_end_ = 0;         // machine time the sound handed over reaches
  uint64_t last_heard_ = 0;        // the device's heard time as last seen
  Clock::time_point heard_moved_;  // when it last moved
  WallPacer wall_pacer_;
  Clock::time_point wall_start_;
  uint64_t wall_base_ = 0;  // machine time at wall_start_
  std::deque<QueuedPicture> queue_;
  std::shared_ptr<const pc::Picture> shown_;
  std::vector<int16_t> samples_;
  uint64_t shows_ = 0;
};

int RunSession(const HostOptions& options, const LiveHooks& hooks) {
  RunExtras extras;  // outlives the core it is fitted to
  RunCore core(MachineSetupOf(options));
  std::string error;
  if (!extras.Prepare(core, options.module_path, options.trace_sound_path, error) ||
      !extras.OpenFrameTrace(core, options.trace_frames_path, error)) {
    std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
    return 1;
  }
  LiveSession session(options, hooks, core);
  core.OnRefresh([&session](const Refresh& refresh) { session.OnRefresh(refresh); });
  int code = 0;
  try {
    if (core.Start(options.program_args, options.from)) {
      session.AfterStartup();
      session.Run();
    }
    code = core.ExitCode();
  } catch (const LiveStopped& stop) {
    core.machine().console.Flush();
    std::fprintf(stderr, "quellorbinade: %s\n", stop.message.c_str());
    return stop.exit_code;
  }
  core.machine().console.Flush();
  PendingOutput trace;
  if (!extras.FinishTrace(trace, error) || !trace.Commit(error) || !extras.CloseFrameTrace(error)) {
    std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
    if (code == 0) code = 1;
  }
  return code;
}

bool Set(const char* name) {
  const char* value = SDL_getenv(name);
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
  WatchEndSignals();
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
  const int code = RunSession(options, hooks);
  if (WindowSystemConnectionLost()) {
    // SDL would wait for the lost server to confirm its windows' end.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else {
    SDL_Quit();
  }
  return code;
}

}  // namespace host
