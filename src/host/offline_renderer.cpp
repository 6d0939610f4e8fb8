#include "host/offline_renderer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/startup.h"
#include "host/ending_signals.h"
#include "host/frame_clock.h"
#include "host/music_render.h"
#include "host/progress.h"
#include "host/render_target.h"
#include "host/run_extras.h"
#include "host/shutter_blend.h"
#include "host/song_seek.h"
#include "pc/pc.h"
#include "state/intro.h"

namespace host {
namespace {

constexpr uint8_t kEscapePress = 0x01;
constexpr uint8_t kEscapeRelease = 0x81;
// Frames the program may still compose after Escape before we call it stuck.
constexpr int kFramesAfterEscape = 4;

// Leaves the program's run from inside a hook; caught around RunProgram.
struct RenderStopped {
  std::string message;
};

class OfflineFrames {
 public:
  OfflineFrames(const OfflineRun& run, FrameSink& sink, q2::Intro& intro, const SoundTrace& trace)
      : run_(run),
        sink_(sink),
        intro_(intro),
        trace_(trace),
        safety_stop_frames_(static_cast<uint64_t>(kSafetyStopSeconds) * run.fps) {}

  void AfterStartup(pc::Pc& pc) {
    outcome_.started = true;
    StopIfInterrupted();
    if (run_.from) SeekToRow(intro_, *run_.from);
    start_time_ = SceneClockOfTicks(intro_.music.MusicTickCount);
    std::string error;
    if (!sink_.Begin(pc.audio.rate_hz, error)) throw RenderStopped{error};
  }

  void EndOfFrame(pc::Pc& pc) {
    StopIfInterrupted();
    // The trace's error is reported when it is closed.
    if (trace_.Failed()) throw RenderStopped{};
    if (escape_sent_) {
      if (++frames_after_escape_ > kFramesAfterEscape) {
        throw RenderStopped{"the program did not end on Escape"};
      }
      pc.clock.AdvanceTo(pc, StepClock(outcome_.frames + frames_after_escape_));
      pc.audio.TakeAll(audio_);
      return;
    }
    // The frame was composed at this tick count; the clock has not moved
    // since the loop read it.
    const double t = SceneClockOfTicks(intro_.music.MusicTickCount);
    if (sink_.WantsPictures()) pc::Scanout(pc, picture_);
    pc.clock.AdvanceTo(pc, StepClock(outcome_.frames + 1));
    pc.audio.TakeAll(audio_);
    std::string error;
    if (!sink_.Frame(picture_, audio_, error)) throw RenderStopped{error};
    ++outcome_.frames;
    if (run_.progress) {
      run_.progress->Update({.frames = outcome_.frames,
                             .scene_time = t,
                             .start_time = start_time_,
                             .end_time = run_.to ? run_.to : run_.expected_end});
    }
    // A song that never ends stops where the music alone would.
    const bool safety_stop = !run_.to && outcome_.frames >= safety_stop_frames_;
    if ((run_.to && t >= *run_.to) || safety_stop) {
      outcome_.safety_stop = safety_stop;
      // End through the program's own Escape handling, so Shutdown runs.
      escape_sent_ = true;
      pc.PressKeyByte(kEscapePress);
      pc.PressKeyByte(kEscapeRelease);
    }
  }

  void StopIfInterrupted() const {
    if (run_.interrupted && *run_.interrupted) throw RenderStopped{"interrupted"};
  }

  OfflineOutcome& outcome() { return outcome_; }

 private:
  uint64_t StepClock(uint64_t step) const {
    return run_.refresh_steps ? RefreshStartClock(step) : FrameStartClock(step, run_.fps);
  }

  const OfflineRun& run_;
  FrameSink& sink_;
  q2::Intro& intro_;
  const SoundTrace& trace_;
  const uint64_t safety_stop_frames_;
  OfflineOutcome outcome_;
  pc::Picture picture_;
  std::vector<int16_t> audio_;
  double start_time_ = 0;
  bool escape_sent_ = false;
  int frames_after_escape_ = 0;
};

}  // namespace

OfflineOutcome RunFramesOffline(const OfflineRun& run, FrameSink& sink) {
  RunMachine setup(!run.mute, RunMachine::Console::kKept);
  pc::Pc& machine = setup.machine;
  q2::Intro& intro = setup.intro;
  OfflineFrames frames(run, sink, intro, setup.extras.trace);
  if (!setup.Prepare(run.module_path, run.trace_sound_path, frames.outcome().error)) {
    return std::move(frames.outcome());
  }
  machine.hooks.after_startup = [&frames](pc::Pc& pc) { frames.AfterStartup(pc); };
  machine.hooks.end_of_frame = [&frames](pc::Pc& pc) { frames.EndOfFrame(pc); };
  try {
    frames.outcome().exit_code = q2::RunProgram(intro, run.program_args);
  } catch (const RenderStopped& stop) {
    frames.outcome().error = stop.message;
  }
  setup.PassOnConsoleText();  // may meet a broken pipe
  OfflineOutcome outcome = std::move(frames.outcome());
  if (run.interrupted && *run.interrupted) outcome.error = "interrupted";
  std::string trace_error;
  if (!setup.FinishTrace(outcome.trace, trace_error) && outcome.error.empty()) {
    outcome.error = trace_error;
  }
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
  std::fprintf(stderr, "quellorbinade: %s\n", line.c_str());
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
  RunMachine run(!options.mute, RunMachine::Console::kKept);
  pc::Pc& machine = run.machine;
  q2::Intro& intro = run.intro;
  std::string error;
  if (!run.Prepare(options.module_path, options.trace_sound_path, error)) {
    PrintLine(error);
    return 1;
  }
  PendingOutput output(options.render_path);
  MusicRenderOptions render;
  render.wav_path = output.writing_path();
  render.stop = EndingSignal();
  MusicRenderResult result = RenderMusic(machine, intro, render);
  run.PassOnConsoleText();
  for (const std::string& w : result.warnings) PrintLine(w);
  PendingOutput trace;
  if (result.ok && !run.FinishTrace(trace, result.error)) result.ok = false;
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
  RunMachine run(true, RunMachine::Console::kKept);  // a side run: its console text is dropped
  pc::Pc& machine = run.machine;
  q2::Intro& intro = run.intro;
  std::string error;
  if (!run.Prepare(options.module_path, "", error)) return std::nullopt;
  const MusicRenderResult result = RenderMusic(machine, intro, {.stop = EndingSignal()});
  if (!result.ok || !result.song_ended) return std::nullopt;
  return SceneClockOfTicks(intro.music.MusicTickCount);
}

}  // namespace

int RunOffline(const HostOptions& options) {
  CatchEndingSignals();
  RenderTarget target;
  ClassifyRenderPath(options.render_path, target);  // checked by the option parser
  if (target.kind == OutputKind::kWav && !options.from && !options.to) {
    return RenderSongOnly(options);
  }
  std::unique_ptr<FrameSink> sink = MakeFrameSink(options, target);
  ProgressLine progress(stderr);
  OfflineRun run;
  run.interrupted = EndingSignal();
  run.fps = static_cast<uint32_t>(options.fps.value_or(kOfflineDefaultFps));
  run.refresh_steps = options.shutter;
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
  progress.Finish();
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
    if (sink->Finish(outcome.error) && outcome.trace.Commit(outcome.error)) return 0;
  } else {
    sink->Abandon();
  }
  const int code = FailureCode(outcome.error);
  PrintLine(outcome.error);
  return code;
}

}  // namespace host
