#include "host/offline/offline_renderer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "host/extras/run_extras.h"
#include "host/offline/ending_signals.h"
#include "host/offline/frame_clock.h"
#include "host/offline/music_render.h"
#include "host/offline/output_sinks.h"
#include "host/offline/progress.h"
#include "host/run/render_target.h"
#include "host/run/run_core.h"
#include "pc/pc.h"
#include "pc/refresh_clock.h"

namespace host {
namespace {

// Passes the program may still run after Escape before we call it stuck.
constexpr int kPassesAfterEscape = 4;

// Leaves the program's run from inside a hook; caught around the passes.
struct RenderStopped {
  std::string message;
};

// The camera: at every capture moment (an alarm on the machine clock) the
// refresh on the screen becomes the next frame, with the sound from that
// moment to the next.
class OfflineFrames {
 public:
  OfflineFrames(const OfflineRun& run, FrameSink& sink, RunCore& core, const SoundTrace& trace)
      : run_(run), sink_(sink), core_(core), trace_(trace) {}

  // The program's start-up is complete: the capture moments count from here,
  // as in a run of the whole show, also when the output begins later.
  void Begin(pc::Pc& pc) {
    outcome_.started = true;
    StopIfInterrupted();
    start_time_ = run_.from.value_or(core_.SongSceneTime());
    output_begun_ = !run_.from;
    std::string error;
    if (!sink_.Begin(pc.audio.rate_hz, error)) throw RenderStopped{error};
    const CaptureRate rate = run_.every_refresh
                                 ? CaptureRate{pc::RefreshClock::kRateNumerator,
                                               pc::RefreshClock::kRateDenominator, true}
                                 : CaptureRate{run_.fps, 1, false};
    safety_stop_frames_ =
        static_cast<uint64_t>(kSafetyStopSeconds) * rate.numerator / rate.denominator;
    capture_.emplace(rate, pc.Now());
    pc.clock.SetAlarm(pc, capture_->MomentOf(0));
  }

  // A pass has ended.
  void AfterPass() {
    StopIfInterrupted();
    // The trace's error is reported when it is closed.
    if (trace_.Failed()) throw RenderStopped{};
    if (escape_sent_ && ++passes_after_escape_ > kPassesAfterEscape) {
      throw RenderStopped{"the program did not end on Escape"};
    }
  }

  void OnRefresh(const Refresh& refresh) {
    if (refresh.changed) {
      shown_scene_ = refresh.scene_time;
      shown_any_pass_ = refresh.painted_by_pass;
    }
    if (!capture_ || !sink_.WantsPictures()) return;
    // Scanned only when a capture moment falls while it is on the screen.
    if (capture_->MomentOf(next_) < pc::RefreshClock::At(refresh.index + 1)) {
      shown_ = core_.Picture();
    }
  }

  void OnAlarm(pc::Pc& pc) {
    StopIfInterrupted();
    pc.audio.TakeAll(audio_);
    // With --from, the frames before the first that shows its scene time
    // are the seek's and go nowhere.
    if (!output_begun_ && frame_shows_pass_ && frame_scene_ >= *run_.from) output_begun_ = true;
    if (next_ > 0 && output_begun_ && EmitFrame()) {
      // End through the program's own Escape handling, so Shutdown runs.
      capture_.reset();
      escape_sent_ = true;
      core_.RequestEnd();
      return;
    }
    frame_picture_ = shown_;
    frame_scene_ = shown_scene_;
    frame_shows_pass_ = shown_any_pass_;
    ++next_;
    pc.clock.SetAlarm(pc, capture_->MomentOf(next_));
  }

  void StopIfInterrupted() const {
    if (run_.interrupted && *run_.interrupted) throw RenderStopped{"interrupted"};
  }

  OfflineOutcome& outcome() { return outcome_; }

 private:
  // Hands the frame begun at the last capture moment to the sink; true when
  // it was the last one (its picture shows --to or later, or the song has
  // not ended where the music alone would stop).
  bool EmitFrame() {
    static const pc::Picture kBlack{};
    std::string error;
    if (!sink_.Frame(frame_picture_ ? *frame_picture_ : kBlack, audio_, error)) {
      throw RenderStopped{error};
    }
    ++outcome_.frames;
    const double t = frame_shows_pass_ ? frame_scene_ : start_time_;
    if (run_.progress) {
      run_.progress->Update({.frames = outcome_.frames,
                             .scene_time = t,
                             .start_time = start_time_,
                             .end_time = run_.to ? run_.to : run_.expected_end});
    }
    const bool safety_stop = !run_.to && outcome_.frames >= safety_stop_frames_;
    outcome_.safety_stop = safety_stop;
    return (run_.to && frame_shows_pass_ && t >= *run_.to) || safety_stop;
  }

  const OfflineRun& run_;
  FrameSink& sink_;
  RunCore& core_;
  const SoundTrace& trace_;
  uint64_t safety_stop_frames_ = 0;
  OfflineOutcome outcome_;
  std::optional<CaptureClock> capture_;       // none before the start and after the last frame
  uint64_t next_ = 0;                         // the capture moment the alarm is set for
  std::shared_ptr<const pc::Picture> shown_;  // the refresh on the screen (when scanned)
  double shown_scene_ = 0;                    // the scene time its picture was composed at
  bool shown_any_pass_ = false;               // false: start-up's picture
  std::shared_ptr<const pc::Picture> frame_picture_;  // of the frame being captured
  double frame_scene_ = 0;
  bool frame_shows_pass_ = false;
  std::vector<int16_t> audio_;
  double start_time_ = 0;
  bool output_begun_ = true;
  bool escape_sent_ = false;
  int passes_after_escape_ = 0;
};

}  // namespace

OfflineOutcome RunFramesOffline(const OfflineRun& run, FrameSink& sink) {
  RunExtras extras;  // outlives the core it is fitted to
  RunCore core(MachineSetup{.sound_card = !run.mute,
                            .cpu = run.cpu ? run.cpu : &pc::DefaultCpuModel(),
                            .wait_for_retrace = run.vsync},
               RunCore::Console::kKept);
  OfflineFrames frames(run, sink, core, extras.sound_trace());
  if (!extras.Prepare(core, run.module_path, run.trace_sound_path, frames.outcome().error) ||
      !extras.OpenFrameTrace(core, run.trace_frames_path, frames.outcome().error)) {
    return std::move(frames.outcome());
  }
  core.OnRefresh([&frames](const Refresh& refresh) { frames.OnRefresh(refresh); });
  core.machine().hooks.alarm = [&frames](pc::Pc& pc) { frames.OnAlarm(pc); };
  try {
    if (core.Start(run.program_args)) {
      frames.Begin(core.machine());
      bool running = true;
      if (run.from) {
        running = core.Seek(*run.from, SeekOutput::kThrough, [&frames](double) {
          frames.AfterPass();
          return true;
        });
      }
      while (running && core.Step()) frames.AfterPass();
    }
    frames.outcome().exit_code = core.ExitCode();
  } catch (const RenderStopped& stop) {
    frames.outcome().error = stop.message;
  }
  core.PassOnConsoleText();  // may meet a broken pipe
  OfflineOutcome outcome = std::move(frames.outcome());
  if (run.interrupted && *run.interrupted) outcome.error = "interrupted";
  std::string trace_error;
  if (!extras.FinishTrace(outcome.trace, trace_error) && outcome.error.empty()) {
    outcome.error = trace_error;
  }
  if (!extras.CloseFrameTrace(outcome.frames_trace, trace_error) && outcome.error.empty())
    outcome.error = trace_error;
  if (outcome.error.empty() && outcome.started) {
    if (outcome.exit_code != 0) {
      outcome.error = "the program ended with exit code " + std::to_string(outcome.exit_code);
    } else if (outcome.frames == 0) {
      outcome.error = "the program ended before its first frame";
    }
  }
  return outcome;
}

namespace {

void PrintLine(const std::string& line) {
  std::fprintf(stderr, "quellorbinade: %s\n", OneLine(line).c_str());
}

// The exit code of a failed render: 128 + the signal that stopped it, else 1.
int FailureCode(std::string& error) {
  const int signal = *EndingSignal();
  if (signal == 0) return 1;
  error = "interrupted";
  return 128 + signal;
}

// .wav of the whole song: the music alone, without the pictures.
int RenderSongOnly(const HostOptions& options) {
  RunExtras extras;
  RunCore run(MachineSetup{.sound_card = !options.mute}, RunCore::Console::kKept);
  std::string error;
  if (!extras.Prepare(run, options.module_path, options.trace_sound_path, error)) {
    PrintLine(error);
    return 1;
  }
  PendingOutput output(options.render_path);
  if (!output.Create(error)) {
    PrintLine(error);
    return 1;
  }
  MusicRenderOptions render;
  render.wav_path = output.writing_path();
  render.stop = EndingSignal();
  MusicRenderResult result = RenderMusic(run.machine(), run.intro(), render);
  run.PassOnConsoleText();
  for (const std::string& w : result.warnings) PrintLine(w);
  PendingOutput trace;
  if (result.ok && !extras.FinishTrace(trace, result.error)) result.ok = false;
  if (result.ok && *EndingSignal() == 0 && output.Commit(result.error) &&
      trace.Commit(result.error)) {
    return 0;
  }
  // The writer names the temporary file.
  if (result.error.starts_with(output.writing_path())) {
    result.error = "cannot write " + output.Named(result.error);
  }
  const int code = FailureCode(result.error);
  PrintLine(result.error);
  return code;
}

// Where the song ends, in scene time, from a quick run of the music alone
// (for the progress line).
std::optional<double> SongEndSceneTime(const HostOptions& options) {
  RunExtras extras;
  RunCore run(MachineSetup{}, RunCore::Console::kKept);  // a side run: its console text is dropped
  std::string error;
  if (!extras.Prepare(run, options.module_path, "", error)) return std::nullopt;
  const MusicRenderResult result =
      RenderMusic(run.machine(), run.intro(), {.stop = EndingSignal()});
  if (!result.ok || !result.song_ended) return std::nullopt;
  return run.SongSceneTime();
}

}  // namespace

int RunOffline(const HostOptions& options) {
  CatchEndingSignals();
  RenderTarget target;
  ClassifyRenderPath(options.render_path, target);  // checked by the option parser
  if (target.kind == OutputKind::kWav && !options.from && !options.to &&
      options.trace_frames_path.empty()) {
    return RenderSongOnly(options);
  }
  std::unique_ptr<FrameSink> sink = MakeFrameSink(options, target);
  ProgressLine progress(stderr);
  OfflineRun run;
  run.interrupted = EndingSignal();
  run.fps = static_cast<uint32_t>(options.fps.value_or(kOfflineDefaultFps));
  run.every_refresh = options.every_refresh || options.shutter;
  run.cpu = &options.Cpu();
  run.vsync = options.vsync;
  run.trace_frames_path = options.trace_frames_path;
  run.from = options.from;
  run.to = options.to;
  run.mute = options.mute;
  run.program_args = options.program_args;
  run.module_path = options.module_path;
  run.trace_sound_path = options.trace_sound_path;
  run.progress = &progress;
  if (progress.Enabled() && !options.to) run.expected_end = SongEndSceneTime(options);
  if (target.kind == OutputKind::kVideo && options.module_path.empty()) {
    progress.WeighPatterns(VideoRenderPatternCosts());
  }
  OfflineOutcome outcome = RunFramesOffline(run, *sink);
  if (outcome.error.empty() && outcome.started && !outcome.safety_stop) {
    progress.FramesDone();  // the line stays open until the output is complete
  } else {
    progress.Finish();
  }
  if (outcome.safety_stop) PrintLine(kSafetyStopWarning);
  if (!outcome.started) {
    // The program ended in its start-up (help text, module failure): its
    // own output said why; nothing was rendered.
    sink->Abandon();
    if (outcome.error.empty()) return outcome.exit_code;
    const int code = FailureCode(outcome.error);
    PrintLine(outcome.error);
    return code;
  }
  if (outcome.error.empty() && *EndingSignal()) outcome.error = "interrupted";
  if (outcome.error.empty()) {
    // Finish removes what it wrote when it fails.
    if (sink->Finish(outcome.error) && outcome.trace.Commit(outcome.error) &&
        outcome.frames_trace.Commit(outcome.error)) {
      progress.Done();
      return 0;
    }
  } else {
    sink->Abandon();
  }
  progress.Finish();
  const int code = FailureCode(outcome.error);
  PrintLine(outcome.error);
  return code;
}

}  // namespace host
