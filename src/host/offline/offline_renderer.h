#pragma once
// The offline front end: runs the presentation on the machine's own clock
// and captures the display at 1/fps seconds of machine time (or at every
// refresh), handing every frame with its slice of the sound to a sink that
// writes the output. Same options, same
// bytes: nothing here reads the wall clock except the progress line.
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/offline/frame_sink.h"
#include "host/output/output_file.h"
#include "host/run/host_options.h"

namespace host {

class ProgressLine;

struct OfflineRun {
  uint32_t fps = kOfflineDefaultFps;  // captures a second of machine time
  // Instead: every refresh of the display (also for a sink that makes its
  // frames of 1/fps from the refreshes, MakeShutterSink).
  bool every_refresh = false;
  const pc::CpuModel* cpu = nullptr;  // null: the default
  bool vsync = false;
  std::string trace_frames_path;  // --trace-frames
  std::optional<double> from;
  std::optional<double> to;
  bool mute = false;
  std::vector<std::string> program_args;
  std::string module_path;             // --module
  std::string trace_sound_path;        // --trace-sound
  ProgressLine* progress = nullptr;    // optional
  std::optional<double> expected_end;  // for the progress line when there is no --to
  // Set (by a signal handler) to stop the run at the next frame; optional.
  const volatile std::sig_atomic_t* interrupted = nullptr;
};

struct OfflineOutcome {
  bool started = false;      // the program's start-up completed
  int exit_code = 0;         // the program's own
  uint64_t frames = 0;       // frames handed to the sink
  bool safety_stop = false;  // a song that did not end was stopped (kSafetyStopSeconds)
  std::string error;         // empty unless the run failed
  // The sound trace's file, complete, to be committed with the sink's output.
  PendingOutput trace;
  PendingOutput frames_trace;  // --trace-frames, the same
};

// Runs the program with run.program_args and feeds sink; the sink's Finish
// or Abandon is left to the caller.
OfflineOutcome RunFramesOffline(const OfflineRun& run, FrameSink& sink);

// The whole --render front end: returns the process exit code (the
// program's, or 1 after printing one line on a failure).
int RunOffline(const HostOptions& options);

}  // namespace host
