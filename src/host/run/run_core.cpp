/*
 * Runs the program pass by pass and builds exact seeks from a kept state, further passes and a
 * watch on the refreshes. Step and RunSeek both go through Pass, during which the machine's
 * refresh hook calls AtRefresh; there a seek with dropped output recognises its target and sets
 * found, and RunSeek stops once that pass is over. Jump, DeliverKey and RequestEnd clear
 * pristine_, which stops states being kept and makes the next seek restore one instead of running
 * on.
 */
#include "host/run/run_core.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "driver/save_state.h"
#include "host/run/key_mapping.h"
#include "host/run/scene_time.h"
#include "host/run/song_seek.h"
#include "pc/refresh_clock.h"

namespace host {
namespace {

// Escape as the keyboard sends it: make code, then break code.
constexpr uint8_t kEscapePress = 0x01;
constexpr uint8_t kEscapeRelease = 0x81;

pc::PcConfig ConfigFor(const MachineSetup& setup, RunCore::Console console, std::ostream& kept) {
  pc::PcConfig config;
  config.sound_card = setup.sound_card;
  config.cpu = setup.cpu;
  config.wait_for_retrace = setup.wait_for_retrace;
  if (console == RunCore::Console::kKept) config.console = pc::Console(kept, false);
  return config;
}

}  // namespace

MachineSetup MachineSetupOf(const HostOptions& options) {
  return {.sound_card = !options.mute, .cpu = &options.Cpu(), .wait_for_retrace = options.vsync};
}

// Members are built in declaration order: console_text_ exists before machine_ is given a console
// writing to it, and intro_ before steps_ refers to it.
RunCore::RunCore(const MachineSetup& setup, Console console)
    : machine_(ConfigFor(setup, console, console_text_)), intro_(machine_), steps_(intro_) {
  machine_.hooks.refresh = [this](const pc::Pc&, uint64_t index, uint64_t time) {
    AtRefresh(index, time);
  };
}

void RunCore::TraceTo(std::ostream* out) {
  trace_ = out;
  if (trace_) *trace_ << kFrameTraceHeader << '\n';
}

bool RunCore::Start(const std::vector<std::string>& program_args, std::optional<double> from,
                    const SeekProgress& progress) {
  if (!steps_.Start(program_args)) return false;
  started_ = true;
  writes_at_pass_end_ = machine_.DisplayWrites();  // start-up's picture shows no pass
  start_time_ = output_start_ = machine_.Now();
  sound_origin_ = machine_.clock.FramesProduced();
  history_.Take(intro_, 0);
  if (from) return Seek(*from, SeekOutput::kDropped, progress);
  return true;
}

bool RunCore::Step() {
  if (!started_ || Ended()) return false;
  return Pass(true);
}

bool RunCore::Pass(bool traced) {
  const bool running = steps_.Step();
  if (trace_ && traced) *trace_ << FrameTraceLine(steps_.LastPass()) << '\n';
  writes_at_pass_end_ = machine_.DisplayWrites();
  DropSoundBeforeOrigin();
  // A state is kept only while the machine matches a run from the start; one taken after a key or
  // a jump would spoil later seeks.
  if (running && pristine_ && history_.Due(machine_.Now())) history_.Take(intro_, Passes());
  return running;
}

void RunCore::DropSoundBeforeOrigin() {
  if (!trim_sound_) return;
  std::vector<int16_t>& samples = machine_.audio.samples;
  const uint64_t produced = machine_.clock.FramesProduced();
  // The number of the oldest frame still buffered, at two samples a frame. With 1000 frames
  // produced and 400 samples left it is 800, so an origin of 850 drops 50 frames, or 100 samples.
  const uint64_t first = produced - samples.size() / 2;
  if (first >= sound_origin_) {
    trim_sound_ = false;
    return;
  }
  const uint64_t drop = std::min<uint64_t>(sound_origin_ - first, samples.size() / 2);
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(2 * drop));
}

bool RunCore::Seek(double t, SeekOutput output, const SeekProgress& progress) {
  return RunSeek({.output = output, .scene = t}, progress);
}

bool RunCore::SeekToMoment(uint64_t moment, const SeekProgress& progress) {
  return RunSeek({.by_moment = true, .moment = std::max(moment, start_time_)}, progress);
}

bool RunCore::StandsBefore(const SeekRun& target) const {
  if (!pristine_) return false;
  if (target.by_moment) {
    // The target is caught only when its refresh begins, so the machine must stand before that
    // refresh, not merely before the moment.
    return machine_.Now() < pc::RefreshClock::At(pc::RefreshClock::ShownAt(target.moment));
  }
  return Passes() == 0 || LastPass().scene_clock < target.scene;
}

void RunCore::Restore(const StateHistory::Found& found) {
  const std::string error = q2::RestoreState(found.state->bytes, intro_);
  // States are this run's own, taken by this build on this machine.
  if (!error.empty()) throw std::logic_error("a kept state was refused: " + error);
  steps_.Restored(found.passes);
  // The restored write count may equal the remembered one, which would make a stale picture look
  // current.
  pictures_.Forget();
  machine_.audio.samples.clear();
  writes_at_pass_end_ = machine_.DisplayWrites();
  pristine_ = true;
}

bool RunCore::RunSeek(SeekRun target, const SeekProgress& progress) {
  seek_left_ = false;
  if (!started_ || Ended()) return false;
  const StateHistory::Found found =
      target.by_moment
          ? history_.LatestBefore(pc::RefreshClock::At(pc::RefreshClock::ShownAt(target.moment)))
          : history_.LatestBeforeScene(target.scene);
  const bool here = StandsBefore(target);
  // A kept state is also preferred when the machine stands before the target but the state is
  // later, as fewer passes then remain.
  if (found.state && (!here || found.state->moment.machine_time > machine_.Now())) {
    Restore(found);
  } else if (!here) {
    return false;  // no state before the target (none is refused: the start-up one is kept)
  }
  const uint64_t from_time = machine_.Now();
  const double from_scene = Passes() == 0 ? 0.0 : LastPass().scene_clock;
  if (target.output == SeekOutput::kDropped) machine_.audio.samples.clear();
  target.active = true;
  // AtRefresh sets found in this member, so the loop must read seek_ and not target.
  seek_ = target;
  // A front end's hook may leave the seek by throwing (a render stopped).
  struct EndOfSeek {
    SeekRun& seek;
    ~EndOfSeek() { seek.active = false; }
  } end_of_seek{seek_};
  bool running = true;
  for (;;) {
    // AtRefresh never sets found for kThrough, so such a seek ends here, on the last pass's scene
    // clock.
    if (seek_.output == SeekOutput::kThrough && Passes() > 0 &&
        !(LastPass().scene_clock < seek_.scene)) {
      break;
    }
    running = Pass(false);
    // Once found is set, the buffer holds the sound that begins the output, already trimmed by
    // Pass, and must be kept.
    if (seek_.output == SeekOutput::kDropped && !seek_.found) machine_.audio.samples.clear();
    if (!running || seek_.found) break;
    if (progress) {
      // From scene 4 towards 12, a clock of 6 gives (6 - 4) / (12 - 4) = 0.25. The clamp below
      // turns an overshoot into 1 and a negative or undefined ratio into 0.
      const double done =
          seek_.by_moment ? double(machine_.Now() - from_time) / double(seek_.moment - from_time)
                          : (LastPass().scene_clock - from_scene) / (seek_.scene - from_scene);
      // Left only where a call again takes up from here, not from a state
      // before it (which a short budget might never get past).
      if (!progress(done >= 0 && done <= 1 ? done : done > 1 ? 1.0 : 0.0) && StandsBefore(seek_)) {
        seek_left_ = true;
        break;
      }
    }
  }
  return running;
}

void RunCore::Jump(double t) {
  if (!started_ || Ended()) return;
  SeekToRow(intro_, t);
  pristine_ = false;
}

double RunCore::SongSceneTime() const {
  return SceneClockOfTicks(intro_.music.MusicTickCount);
}

Refresh RunCore::RefreshOf(uint64_t index, uint64_t time) const {
  // Until the running pass writes to the display, the screen still shows the previous pass's
  // picture, and so its scene time.
  const bool this_pass = machine_.DisplayWrites() != writes_at_pass_end_;
  return {.index = index,
          .time = time,
          .changed = pictures_.Changed(machine_),
          .scene_time = this_pass ? intro_.loop.SceneClock : steps_.LastPass().scene_clock,
          .painted_by_pass = steps_.Passes() > 0 || this_pass};
}

uint64_t RunCore::GridAtOrAfter(uint64_t t) const {
  // Moment k is start + floor(k * kHz / fps), as the offline capture counts.
  auto at = [this](uint64_t k) { return start_time_ + k * pc::MachineClock::kHz / kSeekGridFps; };
  if (t <= start_time_) return start_time_;
  // Rounding down can leave k one moment short, which the loop makes up. If kHz were 100, the
  // moments would lie at 0, 1, 3 and 5 from the start; an offset of 2 gives k = 1, raised to 2,
  // the moment at 3.
  uint64_t k = (t - start_time_) * kSeekGridFps / pc::MachineClock::kHz;
  while (at(k) < t) ++k;
  return at(k);
}

bool RunCore::Reaches(const Refresh& refresh) const {
  if (seek_.by_moment) return refresh.index == pc::RefreshClock::ShownAt(seek_.moment);
  // Start-up's picture belongs to no pass, so it cannot satisfy even a seek to scene time 0.
  if (!refresh.painted_by_pass || refresh.scene_time < seek_.scene) return false;
  // The grid's first moment from here on; a later refresh shows it when it
  // falls after this one.
  return GridAtOrAfter(refresh.time) < pc::RefreshClock::At(refresh.index + 1);
}

void RunCore::AtRefresh(uint64_t index, uint64_t time) {
  // Refreshes before the target are withheld from the listener; those later in the same pass, with
  // found set, reach it through the last line.
  if (seek_.active && !seek_.found && seek_.output == SeekOutput::kDropped) {
    Refresh refresh = RefreshOf(index, time);
    if (!Reaches(refresh)) return;
    // The output begins with this refresh, the picture of the moment.
    seek_.found = true;
    output_start_ = time;
    // The refresh may begin in mid-pass, so earlier sound can share the buffer; trim_sound_ has
    // Pass cut it off.
    sound_origin_ = machine_.clock.FramesAt(time);
    trim_sound_ = true;
    // RefreshOf asked about changes before this reset, so changed is set by hand to agree with the
    // fresh scan that follows.
    pictures_.Forget();
    refresh.changed = true;
    if (on_refresh_) on_refresh_(refresh);
    return;
  }
  if (on_refresh_) on_refresh_(RefreshOf(index, time));
}

void RunCore::DeliverKey(int usage, bool down) {
  if (!started_ || Ended()) return;
  pristine_ = false;
  const ScanBytes bytes = ScanCodeBytes(static_cast<SDL_Scancode>(usage), down);
  for (uint8_t i = 0; i < bytes.count; ++i) machine_.PressKeyByte(bytes.bytes[i]);
}

// The program can act on Escape only while passes run, so the caller goes on stepping until Ended.
void RunCore::RequestEnd() {
  if (!started_ || Ended()) return;
  pristine_ = false;
  machine_.PressKeyByte(kEscapePress);
  machine_.PressKeyByte(kEscapeRelease);
}

void RunCore::PassOnConsoleText() {
  const std::string text = console_text_.str();
  // Emptied before the test, so blank text is discarded and nothing is printed twice.
  console_text_.str({});
  if (text.find_first_not_of("\r\n") == std::string::npos) return;
  std::cout << text << std::flush;
}

}  // namespace host
