#pragma once
// --trace-frames FILE: one line per pass of the program's main loop, space
// separated, after a header line that begins with '#' and names the columns:
// the machine time at the end of the pass in milliseconds, SceneClock,
// RayWeight, RaysTraced and TimerTickCount.
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/output_file.h"

namespace host {

struct PassRecord {
  uint64_t machine_time = 0;  // PIT clocks at the end of the pass
  float scene_clock = 0;
  float ray_weight = 0;
  int32_t rays_traced = 0;
  uint32_t timer_ticks = 0;
};

inline constexpr const char* kFrameTraceHeader =
    "# machine_ms scene_clock ray_weight rays_traced timer_ticks";

// One line of the trace, without its line end.
std::string FrameTraceLine(const PassRecord& pass);

class FrameTrace {
 public:
  FrameTrace() = default;
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;
  ~FrameTrace();

  // Creates the trace under a temporary name (see PendingOutput) and
  // writes the header; false with a one-line error.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const PassRecord& pass);
  // Flushes and closes; false with a one-line error when a write failed
  // (the file is then removed).
  bool Close(std::string& error);
  // The closed trace, still under its temporary name, to be committed with
  // the run's other outputs; a trace never committed is removed.
  PendingOutput& output() { return output_; }

 private:
  void Put(const std::string& line);

  std::FILE* file_ = nullptr;
  PendingOutput output_;
  int write_error_ = 0;  // errno of the first failed write
};

}  // namespace host
