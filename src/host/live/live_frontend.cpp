#include "host/live/live_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "driver/state_set.h"
#include "host/extras/run_extras.h"
#include "host/live/end_signals.h"
#include "host/live/frame_pacing.h"
#include "host/live/screenshot_dir.h"
#include "host/live/sdl_audio.h"
#include "host/live/sdl_window.h"
#include "host/live/seek_progress_show.h"
#include "host/live/system_leaks.h"
#include "host/live/viewer_keys.h"
#include "host/live/viewer_overlay.h"
#include "host/live/volume.h"
#include "host/live/window_system_errors.h"
#include "host/output/png_io.h"
#include "host/run/key_mapping.h"
#include "host/run/run_core.h"
#include "host/run/scene_time.h"
#include "pc/pc.h"
#include "pc/refresh_clock.h"
#include "state/intro.h"

namespace host {
namespace {

// A lost device is looked for again this often.
constexpr int kAudioRetryMs = 1000;

struct LiveStopped {
  int exit_code;
  std::string message;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Without movement for this long the pointer is hidden over the window.
constexpr double kCursorIdleSeconds = 2.0;
// Motion reported this soon after the window moved or changed size is the
// window's, not the pointer's.
constexpr double kGeometrySettleSeconds = 0.5;
// How often a paused window looks for events.
constexpr uint32_t kPausedPollMs = 10;

class LiveSession {
 public:
  LiveSession(const HostOptions& options, const LiveHooks& hooks)
      : options_(options),
        hooks_(hooks),
        lead_(pc::MachineClock::FromSeconds(kMachineLeadSeconds)) {
    volume_.percent = options.volume_percent;
  }

  // A run of the program to drive from now on: the first, or the next with
  // --loop (the window, its sound device and the viewer's settings stay).
  void Attach(RunCore& core) {
    core_ = &core;
    queue_.clear();
    audio_.ClearQueue();
    primed_ = false;
    sound_end_ = 0;
    end_requested_ = false;
    if (paused_) {  // the last run ended while held (stepping past its end)
      paused_ = false;
      overlay_.SetPaused(false);
      audio_.SetPaused(false);
    }
  }

  void AfterStartup() {
    if (window_open_) return;
    std::string error;
    std::optional<ViewRect> size;
    if (options_.window_size)
      size = ViewRect{0, 0, options_.window_size->width, options_.window_size->height};
    if (!window_.Open(options_.fullscreen, options_.look, error, size)) {
      throw LiveStopped{1, "no display available (" + error +
                               "); use --render PATH to write the presentation to a file"};
    }
    window_open_ = true;
    last_motion_ = Clock::now();
    geometry_changed_ = Clock::now();
    WatchWindowSystemConnection(SDL_GetWindowFromID(window_.Id()));
#ifdef __SANITIZE_ADDRESS__
    KeepLoadedLibrariesLoaded();  // the graphics driver the window's renderer loaded
#endif
    if (!options_.mute && InitAudio()) audio_wanted_ = true;
  }

  // The run's first seek (--from), in the window already open; false when
  // the program ended on the way.
  bool SeekAtStart(double t) {
    const bool running = SeekShowingProgress(t);
    // The motion the new window reports under a resting pointer may come
    // only now: it is still the window's.
    geometry_changed_ = Clock::now();
    return running;
  }

  // The program ended at the end of its song, not at a request.
  bool EndedBySong() const {
    return !end_requested_ && core_->intro().music.SongEnded && core_->ExitCode() == 0;
  }

  // A refresh begins: a picture that differs from the last joins the queue
  // of pictures to show at their moments.
  void OnRefresh(const Refresh& refresh) {
    if (!refresh.changed) return;
    queue_.push_back({refresh.time, core_->Picture()});
  }

  // Runs the program pass by pass until it ends.
  void Run() {
    pc::Pc& pc = core_->machine();
    wall_start_ = Clock::now();
    wall_base_ = pc.Now();
    wall_pacer_ = WallPacer{};
    for (;;) {
      Pace(pc);
      // The viewer's requests between passes: a seek, the host's pause.
      ApplyRequests(pc);
      if (paused_ && !core_->Ended()) {
        WhilePaused(pc);
        continue;
      }
      if (!core_->Step()) break;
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
      if (heard != device_heard_) {
        device_heard_ = heard;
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
      // A device that stops taking sound must not stop the window: the run
      // goes on silent on the wall clock, the device tried again now and then.
      if (!audio_watch_.Playing(audio_.TakenSeconds(), SecondsSince(session_start_))) {
        LoseAudio(heard);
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
    shown_time_ = due_time;
    last_heard_ = heard;
    const double now = Now();
    window_.Show(*shown_, Overlay(now));
    overlay_drawn_ = overlay_.Showing(now);
    overlay_dirty_ = false;
    overlay_redrawn_ = Clock::now();
    AfterShow(heard, now);
  }

  void AfterShow(uint64_t heard, double now) {
    if (hooks_.after_show) hooks_.after_show(Frame(heard, now));
    ++shows_;
  }

  LiveFrame Frame(uint64_t heard, double now) const {
    return {.index = shows_,
            .window_id = window_.Id(),
            .picture = shown_.get(),
            .intro = &core_->intro(),
            .picture_time = shown_time_,
            .heard_time = heard,
            .underruns = underruns_,
            .host_paused = paused_,
            .timeline_shown = overlay_.TimelineShown(now),
            .message = overlay_.MessageShown(now) ? &overlay_.Message() : nullptr,
            .volume_level = volume_.Level(),
            .audio_open = audio_.IsOpen(),
            .audio_paused = audio_.Paused(),
            .seek_progress = overlay_.SeekProgress()};
  }

  double Now() const {
    return SecondsSince(session_start_);
  }

  // The overlay for the window's size now; null when nothing is shown.
  const OverlayCanvas* Overlay(double now) {
    if (!overlay_.Showing(now)) return nullptr;
    const ViewRect shown = window_.OutputRect();
    const int scale = OverlayScale(shown.height);
    canvas_.Reset(shown.width / scale, shown.height / scale);
    overlay_.Draw(canvas_, Timeline(), now);
    return &canvas_;
  }

  TimelineView Timeline() const {
    const q2::Intro& intro = core_->intro();
    return {.scene_time = core_->SongSceneTime(),
            .length = double(intro.music.SongLength),
            .tempo = intro.music.Tempo,
            .hover = hover_};
  }

  // The overlay's pixel under a point of the window, and whether it is on
  // the timeline's bar (or near enough to take a click).
  bool OnBar(int window_x, int window_y, int& column) const {
    const ViewRect shown = window_.OutputRect();
    if (shown.width <= 0 || shown.height <= 0) return false;
    int x = 0, y = 0;
    window_.ToOutput(window_x, window_y, x, y);
    const int scale = OverlayScale(shown.height);
    const int width = shown.width / scale, height = shown.height / scale;
    if (width <= 0 || height <= 0) return false;
    const int cx = static_cast<int>(int64_t{x - shown.x} * width / shown.width);
    const int cy = static_cast<int>(int64_t{y - shown.y} * height / shown.height);
    const ViewRect bar = TimelineBar(width, height);
    column = cx;
    return cy >= bar.y - 6 && cy < bar.y + bar.height + 6 && cx >= bar.x - 2 &&
           cx < bar.x + bar.width + 2;
  }

  // The overlay drawn again over the picture shown when it changed (or,
  // shown while the machine runs, now and then for the moment it marks), at
  // most every 30 ms.
  void RefreshOverlay() {
    const double now = Now();
    const bool showing = overlay_.Showing(now);
    if (!shown_ || (!showing && !overlay_drawn_)) return;
    const auto since = Clock::now() - overlay_redrawn_;
    if (since < std::chrono::milliseconds(30)) return;
    // Held, nothing moves but what the viewer changes.
    if (showing == overlay_drawn_ && !overlay_dirty_ &&
        (paused_ || since < std::chrono::milliseconds(250))) {
      return;
    }
    window_.Redraw(Overlay(now));
    overlay_drawn_ = showing;
    overlay_dirty_ = false;
    overlay_redrawn_ = Clock::now();
    AfterShow(paused_ ? view_time_ : last_heard_, now);
  }

  // The pass's sound to the audio device.
  void HandOverSound(pc::Pc& pc) {
    pc.audio.TakeAll(samples_);
    sound_end_ = pc.clock.SoundTime();
    if (hooks_.after_sound) made_ = samples_;
    ApplyVolume(samples_, volume_.Level());
    if (hooks_.after_sound) hooks_.after_sound(made_, samples_);
    if (audio_wanted_ && !audio_.IsOpen() && Clock::now() >= next_audio_try_) {
      if (audio_lost_) {
        // The sound server or device may be back: SDL asks it anew only
        // when its audio starts again.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        InitAudio();
      }
      OpenAudio(pc.audio.rate_hz);
    }
    if (!audio_.IsOpen()) return;
    if (audio_.RateHz() != pc.audio.rate_hz) OpenAudio(pc.audio.rate_hz);
    if (primed_ && audio_.QueuedSeconds() <= 0.0) ++underruns_;
    audio_.Queue(samples_);
    primed_ = true;
    if (paused_) audio_.SetPaused(true);
  }

  void OpenAudio(uint32_t rate_hz) {
    audio_watch_ = AudioStallWatch{};  // a new stream gets the time to start
    if (audio_.Open(rate_hz, options_.audio_device)) {
      audio_opened_ticks_ = SDL_GetTicks();
      audio_lost_ = false;
      primed_ = false;
      if (paused_) audio_.SetPaused(true);
      return;
    }
    if (audio_lost_) {
      next_audio_try_ = Clock::now() + std::chrono::milliseconds(kAudioRetryMs);
      return;
    }
    std::fprintf(stderr, "quellorbinade: no audio device (%s); running silent\n", SDL_GetError());
    audio_wanted_ = false;
  }

  // The device stopped taking sound (or went away): one line, then silent
  // on the wall clock, trying the device again now and then.
  void LoseAudio(uint64_t heard) {
    if (!audio_.IsOpen()) return;
    std::fprintf(stderr,
                 "quellorbinade: the audio device stopped playing; running silent until it is "
                 "back\n");
    audio_.Close();
    audio_lost_ = true;
    next_audio_try_ = Clock::now() + std::chrono::milliseconds(kAudioRetryMs);
    wall_start_ = Clock::now();
    wall_base_ = heard;
    wall_pacer_ = WallPacer{};
  }

  // Closing the window is the host's end request. With queued false the
  // window system has just said it has no events: it is not asked again.
  // The ends that come from outside the window's events: the window
  // destroyed from outside (as closing it), the connection to the window
  // system lost (the same, and nothing more reaches the screen), an end
  // signal. True once for each.
  bool EndedFromOutside() {
    bool end = false;
    if (WindowLostByWindowSystem() && !window_lost_) {
      window_lost_ = true;
      end = true;
    }
    if (WindowSystemConnectionLost() && !connection_lost_) {
      connection_lost_ = true;
      window_.Abandon();
      std::fprintf(stderr, "quellorbinade: the connection to the window system was lost\n");
      end = true;
    }
    if (EndSignalled() && !end_signalled_) {
      end_signalled_ = true;
      end = true;
    }
    return end;
  }

  void HandleEvents(bool queued = true) {
    if (EndedFromOutside()) RequestEnd();
    SDL_Event e;
    while (queued && SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          RequestEnd();
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) RequestEnd();
          // A picture is drawn once: an uncovered or resized window needs
          // it again (a raytraced one stands for many refreshes).
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
              e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            window_.Redraw(Overlay(Now()));
            overlay_dirty_ = true;
          }
          if (e.window.event == SDL_WINDOWEVENT_MOVED ||
              e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
              e.window.event == SDL_WINDOWEVENT_SHOWN) {
            geometry_changed_ = Clock::now();
          }
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          HandleKey(e.key);
          break;
        case SDL_MOUSEMOTION:
          HandleMotion(e.motion);
          break;
        case SDL_AUDIODEVICEREMOVED:
          // Device numbers are reused: an event older than the device is
          // about the one before it.
          if (e.adevice.iscapture == 0 && e.adevice.which == audio_.Id() && audio_.IsOpen() &&
              e.adevice.timestamp >= audio_opened_ticks_) {
            LoseAudio(Heard(core_->machine()));
          }
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          HandleButton(e.button);
          break;
        default:
          break;
      }
    }
    UpdateCursor();
    RefreshOverlay();
  }

  void RequestEnd() {
    end_requested_ = true;
    core_->RequestEnd();
    // The program reads the request in its next pass.
    if (paused_) resume_requested_ = true;
  }

  void HandleMotion(const SDL_MouseMotionEvent& motion) {
    // A window that moves, changes size or appears under a resting pointer
    // reports motion too; only the pointer's own counts.
    const bool moved = motion.x != pointer_x_ || motion.y != pointer_y_;
    pointer_x_ = motion.x;
    pointer_y_ = motion.y;
    if (!dragging_ && (!moved || SecondsSince(geometry_changed_) < kGeometrySettleSeconds)) return;
    last_motion_ = Clock::now();
    overlay_.RevealTimeline(Now());
    int column = 0;
    if (OnBar(motion.x, motion.y, column) || dragging_) {
      hover_ = column;
    } else {
      hover_.reset();
    }
    overlay_dirty_ = true;
  }

  void HandleButton(const SDL_MouseButtonEvent& button) {
    if (button.button != SDL_BUTTON_LEFT) return;
    int column = 0;
    const bool on_bar = overlay_.TimelineShown(Now()) && OnBar(button.x, button.y, column);
    if (button.type == SDL_MOUSEBUTTONDOWN) {
      dragging_ = on_bar;
      pressed_on_picture_ = !on_bar;
      if (on_bar) hover_ = column;
      return;
    }
    if (dragging_) {
      dragging_ = false;
      OnBar(button.x, button.y, column);
      const TimelineView view = Timeline();
      const ViewRect shown = window_.OutputRect();
      const int scale = OverlayScale(shown.height);
      const ViewRect bar = TimelineBar(shown.width / scale, shown.height / scale);
      RequestSeek(SceneTimeAtColumn(column, bar, view.length));
    } else if (pressed_on_picture_) {
      pause_toggle_requested_ = !pause_toggle_requested_;
    }
    pressed_on_picture_ = false;
  }

  void UpdateCursor() {
    const bool idle = SecondsSince(last_motion_) > kCursorIdleSeconds;
    const bool hide = window_.IsFullscreen() || idle;
    if (hide != cursor_hidden_) {
      SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
      cursor_hidden_ = hide;
    }
  }

  void RequestSeek(double t) {
    seek_to_ = t;
    overlay_.RevealTimeline(Now());
    overlay_dirty_ = true;
  }

  double SecondsAsSceneTime(double seconds) const {
    return SceneTimeOfSeconds(seconds, core_->intro().music.Tempo);
  }

  void ApplyCommand(const ViewerCommand& command) {
    const double length = core_->intro().music.SongLength;
    const double now = Now();
    switch (command.action) {
      case ViewerAction::kNone:
        break;
      case ViewerAction::kPause:
        pause_toggle_requested_ = !pause_toggle_requested_;
        break;
      case ViewerAction::kStepRefresh:
        if (paused_) step_requested_ = true;
        break;
      case ViewerAction::kSeekBack:
        RequestSeek(std::max(
            seek_to_.value_or(core_->SongSceneTime()) - SecondsAsSceneTime(kSeekStepSeconds), 0.0));
        break;
      case ViewerAction::kSeekForward:
        RequestSeek(seek_to_.value_or(core_->SongSceneTime()) +
                    SecondsAsSceneTime(kSeekStepSeconds));
        break;
      case ViewerAction::kSeekStart:
        RequestSeek(0);
        break;
      case ViewerAction::kSeekPercent:
        RequestSeek(length * command.percent / 100);
        break;
      case ViewerAction::kVolumeUp:
        volume_.Step(1);
        overlay_.Say(volume_.Text(), now);
        break;
      case ViewerAction::kVolumeDown:
        volume_.Step(-1);
        overlay_.Say(volume_.Text(), now);
        break;
      case ViewerAction::kMute:
        volume_.ToggleMute();
        overlay_.Say(volume_.Text(), now);
        break;
      case ViewerAction::kFullscreen:
        window_.ToggleFullscreen();
        geometry_changed_ = Clock::now();
        break;
      case ViewerAction::kScreenshot:
        SaveScreenshot();
        break;
    }
    overlay_dirty_ = true;
  }

  // The requests the events left, applied between two passes.
  void ApplyRequests(pc::Pc& pc) {
    if (pause_toggle_requested_) {
      pause_toggle_requested_ = false;
      if (!paused_) Pause(pc);
    }
    if (seek_to_) Seek(pc);
  }

  void Seek(pc::Pc& pc) {
    const double length = core_->intro().music.SongLength;
    // Within the song: a seek past its last row would end it.
    const double last = length > 0 ? length - 1.0 / kRowsPerPattern : 0;
    const double t = std::clamp(*seek_to_, 0.0, std::max(last, 0.0));
    seek_to_.reset();
    // The seek makes the machine what a run from the start is at t, its
    // clock earlier or later than now: what is queued for the old moment
    // (pictures, sound) is dropped, and the pacing starts again from the
    // moment's picture, the first thing the seek gives.
    queue_.clear();
    audio_.ClearQueue();
    SeekShowingProgress(t);
    primed_ = false;  // an empty device queue here is the seek's, not an underrun
    HandOverSound(pc);
    wall_start_ = Clock::now();
    wall_base_ = queue_.empty() ? pc.Now() : queue_.front().time;
    wall_pacer_ = WallPacer{};
    const int tempo = core_->intro().music.Tempo;
    std::string text = "seek to ";
    text += ClockText(SecondsOfSceneTime(t, tempo));
    const std::string_view scene = SceneAt(t);
    if (!scene.empty()) text.append(" ").append(scene);
    overlay_.Say(text, Now());
    if (paused_) {
      // Held, the moment's picture is shown and stays.
      if (!queue_.empty()) view_time_ = queue_.back().time;
      ShowFor(view_time_);
    }
  }

  // The exact seek to t, its output dropped; one that runs long shows how
  // far it has come and reads the window's events meanwhile. A close, the
  // end signal or Escape leaves it where it stands and ends the program.
  // False when the program has ended.
  bool SeekShowingProgress(double t) {
    SeekProgressShow show(Now(), hooks_.seek_progress_after_seconds);
    bool end = false;
    const bool running = core_->Seek(t, SeekOutput::kDropped, [&](double share) {
      if (end || !show.Due(Now())) return !end;
      ShowSeekProgress(share);
      end = EndWhileSeeking();
      return !end;
    });
    overlay_.SetSeekProgress(std::nullopt);
    overlay_dirty_ = true;
    if (end) RequestEnd();
    return running;
  }

  // The picture shown with the seek's progress over it (at the start of a
  // run, over black).
  void ShowSeekProgress(double share) {
    overlay_.SetSeekProgress(share);
    const double now = Now();
    if (!shown_) {
      shown_ = std::make_shared<const pc::Picture>();
      window_.Show(*shown_, Overlay(now));
    } else {
      window_.Redraw(Overlay(now));
    }
    overlay_drawn_ = true;
    overlay_redrawn_ = Clock::now();
    if (hooks_.while_seeking) hooks_.while_seeking(Frame(last_heard_, now));
  }

  // The window's events while a seek runs: true for a close, Escape or the
  // end signal. Other keys and the pointer are dropped: no key may reach
  // the machine, whose run is the seek's until it stops.
  bool EndWhileSeeking() {
    bool end = EndedFromOutside();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT ||
          (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ||
          (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE)) {
        end = true;
      }
      // Where the pointer rests, so motion reported later at the same
      // place (a window uncovered over it) is not taken for a hand's.
      if (e.type == SDL_MOUSEMOTION) {
        pointer_x_ = e.motion.x;
        pointer_y_ = e.motion.y;
      }
      if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_MOVED ||
                                        e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                        e.window.event == SDL_WINDOWEVENT_SHOWN)) {
        geometry_changed_ = Clock::now();
      }
    }
    return end;
  }

  void Pause(pc::Pc& pc) {
    paused_ = true;
    overlay_.SetPaused(true);
    view_time_ = Heard(pc);
    audio_.SetPaused(true);
    overlay_dirty_ = true;
  }

  void Resume(pc::Pc& pc) {
    paused_ = false;
    overlay_.SetPaused(false);
    audio_.SetPaused(false);
    audio_watch_ = AudioStallWatch{};  // a held device takes nothing
    // Silent, the wall clock takes up from the moment held.
    wall_start_ = Clock::now();
    wall_base_ = pc.Now() > view_time_ ? view_time_ : pc.Now();
    wall_pacer_ = WallPacer{};
    overlay_dirty_ = true;
  }

  // Runs passes (their sound queued behind the held device) until the
  // machine has passed time t, so every refresh up to t is known.
  void StepTo(pc::Pc& pc, uint64_t t) {
    while (pc.Now() <= t && !core_->Ended()) {
      if (!core_->Step()) break;
      HandOverSound(pc);
    }
  }

  // The machine held: no passes, no sound, the overlay kept up to date.
  void WhilePaused(pc::Pc& pc) {
    while (paused_) {
      HandleEvents();
      if (pause_toggle_requested_ || resume_requested_) {
        pause_toggle_requested_ = false;
        resume_requested_ = false;
        Resume(pc);
        break;
      }
      if (seek_to_) Seek(pc);
      if (step_requested_) {
        step_requested_ = false;
        view_time_ = pc::RefreshClock::At(pc::RefreshClock::ShownAt(view_time_) + 1);
        StepTo(pc, view_time_);
        ShowFor(view_time_);
      }
      if (core_->Ended()) break;
      if (hooks_.while_paused) hooks_.while_paused(Frame(view_time_, Now()));
      SDL_Delay(kPausedPollMs);
    }
  }

  void HandleKey(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    const SDL_Scancode code = key.keysym.scancode;
    const bool alt = key.keysym.mod & KMOD_ALT;
    const bool debug = core_->intro().settings.DebugMode;
    // The host's own keys do not reach the machine.
    const ViewerCommand command = ViewerCommandFor(code, alt, debug);
    if (command.action != ViewerAction::kNone) {
      // Held keys repeat the seeks, the step and the volume, not the toggles.
      const bool repeats = command.action != ViewerAction::kPause &&
                           command.action != ViewerAction::kMute &&
                           command.action != ViewerAction::kFullscreen &&
                           command.action != ViewerAction::kScreenshot;
      if (down && (!key.repeat || repeats)) ApplyCommand(command);
      return;
    }
    if (code == SDL_SCANCODE_ESCAPE && down) {
      end_requested_ = true;
      if (paused_) resume_requested_ = true;
    }
    core_->DeliverKey(ViewerKey(code), down);
  }

  void SaveScreenshot() {
    const ViewRect rect = window_.ShownRect();
    Image image{rect.width, rect.height, 3, window_.ShownPixels()};
    if (image.pixels.size() != size_t(rect.width) * rect.height * 3 || image.pixels.empty()) return;
    if (!screenshot_folder_) {
      screenshot_folder_ = ScreenshotFolder(
          options_.screenshot_dir, options_.screenshot_dir.empty() ? PicturesFolder() : "");
    }
    const std::string path = NextScreenshotPath(*screenshot_folder_);
    std::string error = path.empty() ? "every quellorbinade-NNNN.png is taken" : "";
    if (error.empty() && WritePng(path, image, error)) {
      std::error_code ec;
      const std::string where = std::filesystem::absolute(path, ec).lexically_normal().string();
      std::printf("screenshot saved as %s\n", where.c_str());
      std::fflush(stdout);
      overlay_.Say("saved " + std::filesystem::path(path).filename().string(), Now());
      return;
    }
    std::fprintf(stderr, "quellorbinade: screenshot not saved: %s\n", error.c_str());
    overlay_.Say("not saved: " + error, Now());
  }

  const HostOptions& options_;
  const LiveHooks& hooks_;
  RunCore* core_ = nullptr;
  const uint64_t lead_;
  const Clock::time_point session_start_ = Clock::now();
  SdlWindow window_;
  bool window_open_ = false;
  SdlAudio audio_;
  Volume volume_;
  ViewerOverlay overlay_;
  OverlayCanvas canvas_;
  bool overlay_drawn_ = false;  // the window shows an overlay
  bool overlay_dirty_ = false;  // what it shows has changed
  Clock::time_point overlay_redrawn_;
  std::optional<int> hover_;  // the pointer's column over the timeline
  bool dragging_ = false;
  bool pressed_on_picture_ = false;
  Clock::time_point last_motion_;
  bool cursor_hidden_ = false;
  int pointer_x_ = -1, pointer_y_ = -1;           // in the window, at the last motion
  Clock::time_point geometry_changed_;            // the window last moved or changed size
  std::optional<std::string> screenshot_folder_;  // once asked for
  // The viewer's requests, applied between passes.
  bool pause_toggle_requested_ = false;
  bool resume_requested_ = false;
  bool step_requested_ = false;
  std::optional<double> seek_to_;
  bool end_requested_ = false;
  bool paused_ = false;     // the window holds the machine
  uint64_t view_time_ = 0;  // paused: the machine time shown
  uint64_t shown_time_ = 0;
  uint64_t last_heard_ = 0;  // at the last picture shown
  std::vector<int16_t> made_;
  bool audio_wanted_ = false;
  bool audio_lost_ = false;  // the device went away: tried again now and then
  Clock::time_point next_audio_try_;
  uint32_t audio_opened_ticks_ = 0;  // SDL's clock when the device opened
  bool window_lost_ = false;
  bool connection_lost_ = false;
  bool end_signalled_ = false;
  bool primed_ = false;  // sound has been queued
  AudioStallWatch audio_watch_;
  uint64_t underruns_ = 0;         // passes whose sound found the queue empty
  uint64_t sound_end_ = 0;         // machine time the sound handed over reaches
  uint64_t device_heard_ = 0;      // the device's heard time as last seen
  Clock::time_point heard_moved_;  // when it last moved
  WallPacer wall_pacer_;
  Clock::time_point wall_start_;
  uint64_t wall_base_ = 0;  // machine time at wall_start_
  std::deque<QueuedPicture> queue_;
  std::shared_ptr<const pc::Picture> shown_;
  std::vector<int16_t> samples_;
  uint64_t shows_ = 0;
};

// One run of the program in the session's window; with --loop, the next
// one starts when the song has ended.
int RunOnce(const HostOptions& options, LiveSession& session, bool first, bool& again) {
  again = false;
  RunExtras extras;  // outlives the core it is fitted to
  RunCore core(MachineSetupOf(options));
  // States kept as the show runs make a seek back to a moment already
  // played quick (a restore and a short run on).
  core.KeepStates(q2::StateSet::kNativeBudget);
  std::string error;
  if (!extras.Prepare(core, options.module_path, options.trace_sound_path, error) ||
      !extras.OpenFrameTrace(core, options.trace_frames_path, error)) {
    std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
    return 1;
  }
  session.Attach(core);
  core.OnRefresh([&session](const Refresh& refresh) { session.OnRefresh(refresh); });
  int code = 0;
  try {
    // The window opens before --from's seek, so a long one shows its progress.
    if (core.Start(options.program_args)) {
      session.AfterStartup();
      if (!first || !options.from || session.SeekAtStart(*options.from)) session.Run();
      again = options.loop && session.EndedBySong();
    }
    code = core.ExitCode();
  } catch (const LiveStopped& stop) {
    core.machine().console.Flush();
    std::fprintf(stderr, "quellorbinade: %s\n", stop.message.c_str());
    return stop.exit_code;
  }
  core.machine().console.Flush();
  PendingOutput trace;
  PendingOutput frames;
  if (!extras.FinishTrace(trace, error) || !trace.Commit(error) ||
      !extras.CloseFrameTrace(frames, error) || !frames.Commit(error)) {
    std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
    if (code == 0) code = 1;
    again = false;
  }
  return code;
}

int RunSession(const HostOptions& options, const LiveHooks& hooks) {
  LiveSession session(options, hooks);
  bool again = false;
  int code = RunOnce(options, session, true, again);
  while (again) code = RunOnce(options, session, false, again);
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
  if (options.audio_device == "help") {
    // Needs no window.
    std::string list = InitAudio() ? AudioDeviceList() : "";
    std::printf("audio devices for --audio-device (%s):\n%s",
                SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "no audio driver",
                list.empty() ? "  none found\n" : "");
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) std::printf("  %s\n", line.c_str());
    SDL_Quit();
    return 0;
  }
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
