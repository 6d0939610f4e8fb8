#pragma once
// The offline renderer's progress line on standard error: frames done, per
// cent of the scene time range and the estimated time left, redrawn in place
// a few times a second, only when standard error is a terminal.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace host {

struct ProgressState {
  uint64_t frames = 0;
  double scene_time = 0;           // of the last frame
  double start_time = 0;           // scene time of the first frame
  std::optional<double> end_time;  // where the run ends, when known
  double elapsed_seconds = 0;
  // What a pattern of scene time costs to render, relative to the others
  // (pattern p at index p; past the end the mean). Empty: all alike.
  std::span<const double> pattern_costs;
};

// "frame 120  t 3.25  41%  1:05 left"; without an end time only frames and t.
// The per cent is of the scene time range; the time left is the time so far
// scaled by the cost of the rest against the cost of what is done.
std::string FormatProgress(const ProgressState& state);

// The cost of the scene time from a to b under pattern_costs (b - a when
// there are none).
double SceneCost(std::span<const double> pattern_costs, double a, double b);

// Pattern costs of the built-in song rendered to video, measured: the
// pictures' content sets most of a frame's cost (the encoder), so the dark
// opening goes by in half the time of the lit scenes, and a time left taken
// from the opening's rate alone runs 40 % low.
std::span<const double> VideoRenderPatternCosts();

class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* out);  // silent unless out is a terminal
  // The time left follows these pattern costs (see ProgressState).
  void WeighPatterns(std::span<const double> costs) { costs_ = costs; }
  void Update(ProgressState state);  // redraws at most every 250 ms; the clock starts at the first
  void Finish();                     // ends the line
  bool Enabled() const { return enabled_; }

 private:
  std::FILE* out_;
  bool enabled_;
  bool drawn_ = false;
  bool started_ = false;
  std::span<const double> costs_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace host
