#pragma once
// The offline renderer's progress line on standard error: frames done, per
// cent of the scene time range and the estimated time left, redrawn in place
// a few times a second, only when standard error is a terminal.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace host {

struct ProgressState {
  uint64_t frames = 0;
  double scene_time = 0;           // of the last frame
  double start_time = 0;           // scene time of the first frame
  std::optional<double> end_time;  // where the run ends, when known
  double elapsed_seconds = 0;
};

// "frame 120  t 3.25  41%  1:05 left"; without an end time only frames and t.
std::string FormatProgress(const ProgressState& state);

class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* out);  // silent unless out is a terminal
  void Update(ProgressState state);       // redraws at most every 250 ms
  void Finish();                          // ends the line
  bool Enabled() const { return enabled_; }

 private:
  std::FILE* out_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace host
