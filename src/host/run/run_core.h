#pragma once
// One run of the program, as every front end drives it: the machine fitted
// as the host's options ask, the program's start-up and its main loop a pass
// at a time, the pictures of the display's refreshes with the pass and scene
// time that painted them, the host's seek, keys and end request, and the
// trace of every pass. Nothing here waits, reads a clock, opens a file or
// starts a thread: the window, the offline renderer and the page keep their
// pacing and their output.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/frame_trace.h"
#include "host/run/host_options.h"
#include "host/run/program_steps.h"
#include "host/run/refresh_pictures.h"
#include "host/run/state_history.h"
#include "pc/pc.h"
#include "pc/vga_scanout.h"
#include "state/intro.h"

namespace host {

// What the machine is fitted with.
struct MachineSetup {
  bool sound_card = true;                            // false: --mute
  const pc::CpuModel* cpu = &pc::DefaultCpuModel();  // --cpu
  bool wait_for_retrace = false;                     // --vsync
};

MachineSetup MachineSetupOf(const HostOptions& options);

// A refresh of the display beginning, as the front ends see it.
struct Refresh {
  uint64_t index = 0;  // counted by the refresh clock
  uint64_t time = 0;   // machine time it begins
  // The picture on the screen differs from the one Picture gave last.
  bool changed = false;
  // The scene clock of the pass whose output pass wrote the picture (the
  // pass running, once its output has begun, else the last one).
  double scene_time = 0;
  bool painted_by_pass = false;  // false: the picture is start-up's
};

// A seek by scene time lands on the moments of the offline renderer's
// default capture, k / 60 s of machine time from the end of start-up: the
// moment reached is the one whose frame a still of `--render x.png --to t`
// shows.
inline constexpr uint32_t kSeekGridFps = 60;

// What the front end sees of a seek's fast-forward.
enum class SeekOutput {
  // Nothing: no refresh reaches the listener and the sound is dropped until
  // the moment reached. Then the listener gets that moment's picture as a
  // refresh (its time the moment), and the machine's sound holds what it
  // made from the moment on.
  kDropped,
  // Everything: the listener sees every refresh and the sound is kept (the
  // offline renderer drops output on its own capture grid, and the host's
  // alarm stays its own).
  kThrough,
};

// Called after each pass of a seek with the share of the way done (0..1),
// counted from where that call of the seek began. Returning false leaves the
// seek after this pass when the machine still stands before the target, as
// a run from the start does (else it runs on): the same seek called again
// goes on from there, to the same moment.
using SeekProgress = std::function<bool(double)>;

class RunCore {
 public:
  // Where the program's console goes: standard output as it writes (the
  // window), or kept until the front end passes it on (a render, whose
  // standard output carries only what the program has to say; a page).
  enum class Console { kStandardOutput, kKept };

  explicit RunCore(const MachineSetup& setup, Console console = Console::kStandardOutput);
  RunCore(const RunCore&) = delete;
  RunCore& operator=(const RunCore&) = delete;

  pc::Pc& machine() { return machine_; }
  const pc::Pc& machine() const { return machine_; }
  q2::Intro& intro() { return intro_; }
  const q2::Intro& intro() const { return intro_; }

  // Called at the beginning of every refresh, from inside a pass (set it
  // before Start).
  void OnRefresh(std::function<void(const Refresh&)> listener) {
    on_refresh_ = std::move(listener);
  }
  // Every pass from Start on goes to out as a line of the frame trace, after
  // the header (null: none).
  void TraceTo(std::ostream* out);

  // The program's start-up with its arguments, then the exact seek to scene
  // time `from` (output dropped); false when the program ended in its
  // start-up (its help text, a module it cannot play, a runtime error) or
  // before reaching `from`: see Ended and ExitCode.
  bool Start(const std::vector<std::string>& program_args, std::optional<double> from = {},
             const SeekProgress& progress = {});
  // One pass of the main loop; false once the program has ended.
  bool Step();
  bool Started() const { return started_; }
  bool Ended() const { return steps_.Ended(); }
  int ExitCode() const { return steps_.ExitCode(); }
  uint64_t Passes() const { return steps_.Passes(); }
  // The figures of the last pass, and the scene time its picture shows.
  const PassRecord& LastPass() const { return steps_.LastPass(); }

  // Keeps a state every StateHistory::kSpacingSeconds of machine time
  // within budget_bytes (StateSet's budgets), so a seek back restores a near
  // one; without it only the start-up state is kept and a seek runs from
  // there or from where the machine stands. Call before Start.
  void KeepStates(size_t budget_bytes) { history_ = StateHistory(budget_bytes); }
  const StateHistory& States() const { return history_; }

  // The exact seek, callable between passes at any time after Start: the
  // machine becomes what a run from the start without keys is at the first
  // moment of the kSeekGridFps grid whose picture a pass painted at scene
  // time t or later, from the latest kept state before it (or from where the
  // machine stands, when that is later and still before it), run on
  // without output. The output then begins with the refresh that shows that
  // moment: its picture and the sound from its start (OutputStart,
  // SoundOrigin), the machine at the end of the pass it fell in. With
  // kThrough it stops at the end of the first pass whose scene clock
  // reaches t. False when the program ended on the way; true also when the
  // progress left it (SeekLeft).
  bool Seek(double t, SeekOutput output = SeekOutput::kDropped, const SeekProgress& progress = {});
  // The same to machine time `moment` (a refresh's time: a picture the page
  // showed), output dropped: the moment's picture is the refresh shown then.
  bool SeekToMoment(uint64_t moment, const SeekProgress& progress = {});
  // The last seek was left by its progress before it reached its moment.
  bool SeekLeft() const { return seek_left_; }
  // Machine time the run's output begins at: the end of start-up, or the
  // moment the last seek reached.
  uint64_t OutputStart() const { return output_start_; }
  // The machine's sound frame (MachineClock::FramesProduced) at OutputStart.
  uint64_t SoundOrigin() const { return sound_origin_; }
  // Machine time at the end of start-up, where the seek grid begins.
  uint64_t StartTime() const { return start_time_; }

  // The old seek, for a quick look: the song to the row holding scene time
  // t, the pictures going on from what the buffers hold (not a moment of a
  // whole run); the next pass traces only its floor of rays, as the first
  // one after start-up does.
  void Jump(double t);
  // The scene time of the song's position now.
  double SongSceneTime() const;

  // The picture the monitor shows now, scanned only when it changed since
  // the last one; shared, its buffer reused once nobody holds it.
  std::shared_ptr<const pc::Picture> Picture() { return pictures_.Scan(machine_); }

  // A host key by its USB HID usage (SDL's scancode numbering) pressed or
  // released, as the PC keyboard sends it; keys reach only a program that
  // runs.
  void DeliverKey(int usage, bool down);
  // The host's own end request (a window closed, a render complete, a page
  // left): Escape, so the program ends through its own Shutdown.
  void RequestEnd();

  // The kept console's text so far.
  std::string ConsoleText() const { return console_text_.str(); }
  // The kept console text onto standard output, unless it is only the empty
  // lines of start-up and shutdown; the text is taken.
  void PassOnConsoleText();

 private:
  struct SeekRun {
    bool active = false;
    bool found = false;
    SeekOutput output = SeekOutput::kDropped;
    bool by_moment = false;
    double scene = 0;     // the target by scene time
    uint64_t moment = 0;  // or by machine time
  };

  void AtRefresh(uint64_t index, uint64_t time);
  // The refresh as the listener sees it.
  Refresh RefreshOf(uint64_t index, uint64_t time) const;
  // A refresh during a seek whose output is dropped: true when it shows the
  // target's moment.
  bool Reaches(const Refresh& refresh) const;
  uint64_t GridAtOrAfter(uint64_t t) const;
  bool RunSeek(SeekRun target, const SeekProgress& progress);
  // Whether the machine now stands before the target, as a run from the
  // start would.
  bool StandsBefore(const SeekRun& target) const;
  void Restore(const StateHistory::Found& found);
  // One pass, with the trace line and the state due after it.
  bool Pass(bool traced);
  // Drops the sound before the sound origin still in the machine's output.
  void DropSoundBeforeOrigin();

  std::ostringstream console_text_;
  pc::Pc machine_;
  q2::Intro intro_;
  ProgramSteps steps_;
  RefreshPictures pictures_;
  std::function<void(const Refresh&)> on_refresh_;
  std::ostream* trace_ = nullptr;
  uint64_t writes_at_pass_end_ = 0;  // the display writes when the last pass (or start-up) ended
  bool started_ = false;
  // No key has reached the program since start-up or the last seek, so the
  // machine is as a run from the start is (its states may be kept).
  bool pristine_ = true;
  StateHistory history_{0};
  SeekRun seek_;
  uint64_t start_time_ = 0;
  uint64_t output_start_ = 0;
  uint64_t sound_origin_ = 0;
  bool trim_sound_ = false;  // sound before the origin may still come out of the machine
  bool seek_left_ = false;
};

}  // namespace host
