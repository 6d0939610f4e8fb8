#pragma once
// The offline renderer's progress line on standard error: frames done, per
// cent of the scene time range and the estimated time left, redrawn in place
// a few times a second, only when standard error is a terminal; and, once
// the output is complete, how long the whole render took.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
  // The elapsed seconds at which the scene time first reached each whole
  // pattern after start_time, in order: how long each pattern took.
  std::span<const double> boundary_seconds;
};

// "frame 120  t 3.25  41%  1:05 left"; without an end time only frames and t.
// The per cent is of the scene time range; the time left is SecondsLeft.
std::string FormatProgress(const ProgressState& state);

// The time left, from the rate measured so far and the pattern costs: each
// pattern is taken to cost a fixed part and a part in proportion to its
// weight in pattern_costs (the program's own work and the pipeline against
// the encoder, whose share depends on the machine), both fitted to the
// times the patterns done so far took. Until they tell the two apart (their
// costs differ too little), half the rate so far is taken to be each. None
// before anything is done.
std::optional<double> SecondsLeft(const ProgressState& state);

// The cost of the scene time from a to b under pattern_costs (b - a when
// there are none).
double SceneCost(std::span<const double> pattern_costs, double a, double b);

// Pattern costs of the built-in song rendered to video, measured: the
// pictures' content sets most of the encoder's work, so the dark opening
// costs half what the lit scenes do.
std::span<const double> VideoRenderPatternCosts();

// "done in 1:48".
std::string FormatDone(double seconds);

class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* out);  // silent unless out is a terminal
  // The time left follows these pattern costs (see ProgressState).
  void WeighPatterns(std::span<const double> costs) { costs_ = costs; }
  void Update(ProgressState state);  // redraws at most every 250 ms; the clock starts at the first
  // The frames are done: the last state is drawn, the line left open for
  // the output's finish (the encoder's last frames).
  void FramesDone();
  // The output is complete: the line says how long the render took.
  void Done();
  void Finish();  // ends the line (before another message, or on a failure)
  bool Enabled() const { return enabled_; }

 private:
  void Draw(const std::string& text);

  std::FILE* out_;
  bool enabled_;
  bool drawn_ = false;  // the line is open
  bool started_ = false;
  std::span<const double> costs_;
  ProgressState last_;
  std::vector<double> boundaries_;
  std::chrono::steady_clock::time_point created_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace host
