#pragma once
// What --module, --trace-sound and --trace-frames add to a run: another song
// for the program to play, a log of its sound chip accesses and one of its
// passes. The window and the offline renderer fit a run's core with them
// before the program starts; the extras outlive the core they are fitted to.
#include <fstream>
#include <memory>
#include <string>

#include "host/extras/module_file.h"
#include "host/extras/sound_trace.h"
#include "host/output/output_file.h"
#include "host/run/run_core.h"

namespace host {

class RunExtras {
 public:
  // Loads the module and opens the sound trace as the paths ask (empty:
  // nothing); warnings go to standard error one line each. False with a
  // one-line error.
  bool Prepare(RunCore& core, const std::string& module_path, const std::string& trace_path,
               std::string& error);
  // Creates path for the frame trace and has the core write to it (empty:
  // nothing); false with a one-line error.
  bool OpenFrameTrace(RunCore& core, const std::string& path, std::string& error);
  // Closes the sound trace and hands over its file, still under its
  // temporary name, to be committed once the whole run's output is; false
  // with a one-line error when a write to it failed (the file is removed).
  bool FinishTrace(PendingOutput& trace_output, std::string& error);
  // Closes the frame trace and hands over its file, still under its
  // temporary name, as FinishTrace does; false with a one-line error when a
  // write to it failed (the file is removed).
  bool CloseFrameTrace(PendingOutput& frames_output, std::string& error);

  const SoundTrace& sound_trace() const { return trace_; }

 private:
  std::unique_ptr<LoadedModule> module_;
  SoundTrace trace_;
  PendingOutput trace_output_;   // the trace's file, renamed when the run is complete
  std::ofstream frames_;         // --trace-frames
  PendingOutput frames_output_;  // its file, renamed with the run's other outputs
};

}  // namespace host
