#include "host/offline_renderer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/startup.h"
#include "host/frame_clock.h"
#include "host/music_render.h"
#include "host/progress.h"
#include "host/render_target.h"
#include "host/run_extras.h"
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
  OfflineFrames(const OfflineRun& run, FrameSink& sink, q2::Intro& intro)
      : run_(run), sink_(sink), intro_(intro) {}

  void AfterStartup(pc::Pc& pc) {
    outcome_.started = true;
    if (run_.from) SeekToRow(intro_, *run_.from);
    start_time_ = SceneClockOfTicks(intro_.music.MusicTickCount);
    std::string error;
    if (!sink_.Begin(pc.audio.rate_hz, error)) throw RenderStopped{error};
  }

  void EndOfFrame(pc::Pc& pc) {
    if (run_.interrupted && *run_.interrupted) throw RenderStopped{"interrupted"};
    if (escape_sent_) {
      if (++frames_after_escape_ > kFramesAfterEscape) {
        throw RenderStopped{"the program did not end on Escape"};
      }
      pc.clock.AdvanceTo(pc, FrameStartClock(outcome_.frames + frames_after_escape_, run_.fps));
      pc.audio.TakeAll(audio_);
      return;
    }
    // The frame was composed at this tick count; the clock has not moved
    // since the loop read it.
    const double t = SceneClockOfTicks(intro_.music.MusicTickCount);
    if (sink_.WantsPictures()) pc::Scanout(pc, picture_);
    pc.clock.AdvanceTo(pc, FrameStartClock(outcome_.frames + 1, run_.fps));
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
    if (run_.to && t >= *run_.to) {
      // End through the program's own Escape handling, so Shutdown runs.
      escape_sent_ = true;
      pc.PressKeyByte(kEscapePress);
      pc.PressKeyByte(kEscapeRelease);
    }
  }

  OfflineOutcome& outcome() { return outcome_; }

 private:
  const OfflineRun& run_;
  FrameSink& sink_;
  q2::Intro& intro_;
  OfflineOutcome outcome_;
  pc::Picture picture_;
  std::vector<int16_t> audio_;
  double start_time_ = 0;
  bool escape_sent_ = false;
  int frames_after_escape_ = 0;
};

}  // namespace

OfflineOutcome RunFramesOffline(const OfflineRun& run, FrameSink& sink) {
  RunMachine setup(!run.mute);
  pc::Pc& machine = setup.machine;
  q2::Intro& intro = setup.intro;
  OfflineFrames frames(run, sink, intro);
  if (!setup.Prepare(run.module_path, run.trace_sound_path, frames.outcome().error)) {
    return frames.outcome();
  }
  machine.hooks.after_startup = [&frames](pc::Pc& pc) { frames.AfterStartup(pc); };
  machine.hooks.end_of_frame = [&frames](pc::Pc& pc) { frames.EndOfFrame(pc); };
  try {
    frames.outcome().exit_code = q2::RunProgram(intro, run.program_args);
  } catch (const RenderStopped& stop) {
    frames.outcome().error = stop.message;
  }
  machine.console.Flush();
  OfflineOutcome outcome = frames.outcome();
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

// .wav of the whole song: the music alone, without the pictures.
int RenderSongOnly(const HostOptions& options) {
  RunMachine run(!options.mute);
  pc::Pc& machine = run.machine;
  q2::Intro& intro = run.intro;
  std::string error;
  if (!run.Prepare(options.module_path, options.trace_sound_path, error)) {
    std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
    return 1;
  }
  const std::string temp = options.render_path + ".part" + std::to_string(getpid());
  MusicRenderOptions render;
  render.wav_path = temp;
  MusicRenderResult result = RenderMusic(machine, intro, render);
  for (const std::string& w : result.warnings)
    std::fprintf(stderr, "quellorbinade: %s\n", w.c_str());
  if (result.ok && std::rename(temp.c_str(), options.render_path.c_str()) != 0) {
    result.ok = false;
    result.error = "cannot write " + options.render_path + ": " + std::strerror(errno);
  }
  if (!result.ok) {
    std::remove(temp.c_str());
    if (result.error.starts_with(temp)) {
      result.error = "cannot write " + options.render_path + result.error.substr(temp.size());
    }
    std::fprintf(stderr, "quellorbinade: %s\n", result.error.c_str());
    return 1;
  }
  return 0;
}

// Where the song ends, in scene time, from a quick run of the music alone
// (for the progress line).
std::optional<double> SongEndSceneTime(const HostOptions& options) {
  RunMachine run(true);
  pc::Pc& machine = run.machine;
  q2::Intro& intro = run.intro;
  std::string error;
  if (!run.Prepare(options.module_path, "", error)) return std::nullopt;
  const MusicRenderResult result = RenderMusic(machine, intro, {});
  if (!result.ok || !result.song_ended) return std::nullopt;
  return SceneClockOfTicks(intro.music.MusicTickCount);
}

// Ctrl-C or a termination request during a render: the run stops at the
// next frame and removes what it wrote. A signal can only reach a plain
// flag, so this one is the process's.
volatile std::sig_atomic_t render_interrupted = 0;

void OnInterrupt(int) {
  render_interrupted = 1;
}

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int RunOffline(const HostOptions& options) {
  RenderTarget target;
  ClassifyRenderPath(options.render_path, target);  // checked by the option parser
  if (target.kind == OutputKind::kWav && !options.from && !options.to) {
    return RenderSongOnly(options);
  }
  std::unique_ptr<FrameSink> sink = MakeFrameSink(options, target);
  ProgressLine progress(stderr);
  CatchInterrupts();
  OfflineRun run;
  run.interrupted = &render_interrupted;
  run.fps = static_cast<uint32_t>(options.fps.value_or(kOfflineDefaultFps));
  run.from = options.from;
  run.to = options.to;
  run.mute = options.mute;
  run.program_args = options.program_args;
  run.module_path = options.module_path;
  run.trace_sound_path = options.trace_sound_path;
  run.progress = &progress;
  if (progress.Enabled() && !options.to) run.expected_end = SongEndSceneTime(options);
  OfflineOutcome outcome = RunFramesOffline(run, *sink);
  progress.Finish();
  if (!outcome.started) {
    // The program ended in its start-up (help text, module failure): its
    // own output said why; nothing was rendered.
    sink->Abandon();
    if (outcome.error.empty()) return outcome.exit_code;
    std::fprintf(stderr, "quellorbinade: %s\n", outcome.error.c_str());
    return 1;
  }
  if (outcome.error.empty() && !sink->Finish(outcome.error)) {
    // Finish has removed what it wrote.
  } else if (!outcome.error.empty()) {
    sink->Abandon();
  }
  if (!outcome.error.empty()) {
    std::fprintf(stderr, "quellorbinade: %s\n", outcome.error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace host
