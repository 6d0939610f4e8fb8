#pragma once
// What --module and --trace-sound add to a run: another song for the
// program to play, and a log of its sound chip accesses. Both front ends
// prepare a fresh machine through here before the program starts.
#include <memory>
#include <sstream>
#include <string>

#include "host/frame_trace.h"
#include "host/module_file.h"
#include "host/output_file.h"
#include "host/sound_trace.h"
#include "pc/pc.h"
#include "state/intro.h"

namespace host {

struct RunExtras {
  std::unique_ptr<LoadedModule> module;
  SoundTrace trace;
  PendingOutput trace_output;  // the trace's file, renamed when the run is complete
  FrameTrace frames;           // --trace-frames
};

// What the machine is fitted with.
struct MachineSetup {
  bool sound_card = true;                            // false: --mute
  const pc::CpuModel* cpu = &pc::DefaultCpuModel();  // --cpu
  bool wait_for_retrace = false;                     // --vsync
};

// A fresh machine and program state for one run, with its extras.
struct RunMachine {
  // Where the program's console goes: standard output as it writes (the
  // window), or kept until the run ends (a render, whose standard output
  // carries only what the program has to say: see PassOnConsoleText).
  enum class Console { kStandardOutput, kKept };

  explicit RunMachine(bool sound_card, Console console = Console::kStandardOutput)
      : RunMachine(MachineSetup{.sound_card = sound_card}, console) {}
  explicit RunMachine(const MachineSetup& setup, Console console = Console::kStandardOutput);
  // Loads the module and opens the trace as the paths ask (empty: nothing);
  // warnings go to standard error one line each. False with a one-line error.
  bool Prepare(const std::string& module_path, const std::string& trace_path, std::string& error);
  // Closes the sound trace and hands over its file, still under its
  // temporary name, to be committed once the whole run's output is; false
  // with a one-line error when a write to it failed (the file is removed).
  bool FinishTrace(PendingOutput& trace_output, std::string& error);
  // The kept console text onto standard output, unless it is only the empty
  // lines of start-up and shutdown.
  void PassOnConsoleText();

  std::ostringstream console_text;  // the kept console
  pc::Pc machine;
  q2::Intro intro;
  RunExtras extras;
};

}  // namespace host
