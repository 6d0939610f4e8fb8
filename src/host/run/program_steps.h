#pragma once
// The program driven one main-loop pass at a time, so a front end keeps
// control between passes (a window keeps the machine a little ahead of its
// audio device; a browser page must return to its event loop). The machine
// decides how long a pass takes: the program's work is charged to its
// processor, and the host sees the result through the machine's refresh and
// alarm hooks and the sound produced.
#include <cstdint>
#include <string>
#include <vector>

#include "host/run/frame_trace.h"

namespace q2 {
struct Intro;
}

namespace host {

class ProgramSteps {
 public:
  explicit ProgramSteps(q2::Intro& intro) : intro_(intro) {}

  // The program's start-up; false when the program ended in it (its help
  // text, a module it cannot play, a runtime error): see ExitCode.
  bool Start(const std::vector<std::string>& args);
  // One pass of the main loop; false when the program has ended.
  bool Step();

  // The machine was put back to a state taken after `passes` passes: the
  // figures of the last pass are read again from the program's records.
  void Restored(uint64_t passes);

  bool Ended() const { return ended_; }
  int ExitCode() const { return exit_code_; }
  uint64_t Passes() const { return passes_; }
  // The figures of the last pass, and the scene time its picture shows.
  const PassRecord& LastPass() const { return last_; }

 private:
  void Record();

  q2::Intro& intro_;
  PassRecord last_;
  uint64_t passes_ = 0;
  bool ended_ = false;
  int exit_code_ = 0;
};

}  // namespace host
