#include "host/offline/progress.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "state/numeric.h"

namespace host {

namespace {

// CPU seconds (the program and its encoder) per pattern of the built-in
// song's 28, rendered to video at 1600x1200 and 60 fps: one run, measured in
// CPU time so that the load of a shared machine does not show.
constexpr std::array<double, 28> kVideoRenderCosts = {
    18.5, 19.2, 23.9, 22.4, 28.6, 30.3, 32.2, 33.9, 39.0, 45.3, 50.1, 45.7, 41.4, 30.5,
    22.8, 33.1, 39.4, 38.7, 40.8, 44.8, 37.8, 30.0, 31.0, 34.8, 34.0, 36.2, 33.7, 29.5,
};

}  // namespace

std::span<const double> VideoRenderPatternCosts() {
  return kVideoRenderCosts;
}

double SceneCost(std::span<const double> costs, double a, double b) {
  if (costs.empty() || !(b > a)) return std::max(b - a, 0.0);
  double mean = 0;
  for (const double c : costs) mean += c;
  mean /= static_cast<double>(costs.size());
  double total = 0;
  for (double t = std::max(a, 0.0); t < b;) {
    const int32_t pattern = q2::Trunc(t);
    const double next = std::min(b, pattern + 1.0);
    const double cost = size_t(pattern) < costs.size() ? costs[size_t(pattern)] : mean;
    total += (next - t) * cost;
    t = next;
  }
  return total;
}

std::string FormatProgress(const ProgressState& s) {
  char text[128];
  int n = std::snprintf(text, sizeof text, "frame %llu  t %.2f",
                        static_cast<unsigned long long>(s.frames), s.scene_time);
  if (s.end_time && *s.end_time > s.start_time) {
    const double fraction =
        std::clamp((s.scene_time - s.start_time) / (*s.end_time - s.start_time), 0.0, 1.0);
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "  %3d%%",
                       static_cast<int>(std::floor(fraction * 100.0)));
    const double now = std::min(s.scene_time, *s.end_time);
    const double done = SceneCost(s.pattern_costs, s.start_time, now);
    const double rest = SceneCost(s.pattern_costs, now, *s.end_time);
    if (done > 0.0 && s.elapsed_seconds > 0.0) {
      const double left = s.elapsed_seconds * rest / done;
      const long long seconds = std::llround(std::min(left, 359999.0));
      std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "  %lld:%02lld left",
                    seconds / 60, seconds % 60);
    }
  }
  return text;
}

ProgressLine::ProgressLine(std::FILE* out)
    : out_(out), enabled_(isatty(fileno(out)) != 0), start_(std::chrono::steady_clock::now()) {}

void ProgressLine::Update(ProgressState state) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!started_) {
    // What ran before the first frame (start-up, finding the song's end) is
    // not part of the frames' rate.
    start_ = now;
    started_ = true;
  }
  if (drawn_ && now - last_draw_ < std::chrono::milliseconds(250)) return;
  last_draw_ = now;
  state.elapsed_seconds = std::chrono::duration<double>(now - start_).count();
  state.pattern_costs = costs_;
  std::fprintf(out_, "\r%s\033[K", FormatProgress(state).c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressLine::Finish() {
  if (enabled_ && drawn_) std::fprintf(out_, "\n");
  drawn_ = false;
}

}  // namespace host
