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

  // The program's start-up with its arguments, then the seek to scene time
  // `from`; false when the program ended in its start-up (its help text, a
  // module it cannot play, a runtime error): see ExitCode.
  bool Start(const std::vector<std::string>& program_args, std::optional<double> from = {});
  // One pass of the main loop; false once the program has ended.
  bool Step();
  bool Started() const { return started_; }
  bool Ended() const { return steps_.Ended(); }
  int ExitCode() const { return steps_.ExitCode(); }
  uint64_t Passes() const { return steps_.Passes(); }
  // The figures of the last pass, and the scene time its picture shows.
  const PassRecord& LastPass() const { return steps_.LastPass(); }

  // The song to the row holding scene time t (--from).
  void Seek(double t);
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
  void AtRefresh(uint64_t index, uint64_t time);

  std::ostringstream console_text_;
  pc::Pc machine_;
  q2::Intro intro_;
  ProgramSteps steps_;
  RefreshPictures pictures_;
  std::function<void(const Refresh&)> on_refresh_;
  std::ostream* trace_ = nullptr;
  uint64_t writes_at_pass_end_ = 0;  // the display writes when the last pass (or start-up) ended
  bool started_ = false;
};

}  // namespace host
