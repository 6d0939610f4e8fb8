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

namespace {

// The cost of a pattern that is not told apart from the others.
double MeanCost(std::span<const double> costs) {
  if (costs.empty()) return 1.0;
  double mean = 0;
  for (const double c : costs) mean += c;
  return mean / static_cast<double>(costs.size());
}

std::string MinutesSeconds(double seconds) {
  const int32_t whole = seconds > 0.0 ? q2::Round(std::min(seconds, 359999.0)) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::optional<double> SecondsLeft(const ProgressState& s) {
  if (!s.end_time || !(s.elapsed_seconds > 0.0)) return std::nullopt;
  const double end = *s.end_time;
  const double now = std::min(s.scene_time, end);
  if (!(now > s.start_time)) return std::nullopt;
  const std::span<const double> costs = s.pattern_costs;
  const double mean = MeanCost(costs);
  // The stretches of scene time between the pattern boundaries reached,
  // each within one pattern: its cost per unit of scene time (c), its length
  // (L) and the seconds it took (W). The fit of W / L = a + b c weighs each
  // by its length: sums of L, L c, W, L c c and c W.
  double sum_l = 0, sum_lc = 0, sum_w = 0, sum_lcc = 0, sum_cw = 0;
  double t0 = s.start_time, e0 = 0;
  const auto add = [&](double t1, double e1) {
    if (!(t1 > t0)) return;
    const double l = t1 - t0, w = std::max(e1 - e0, 0.0);
    const double c = SceneCost(costs, t0, t1) / l;
    sum_l += l;
    sum_lc += l * c;
    sum_w += w;
    sum_lcc += l * c * c;
    sum_cw += c * w;
    t0 = t1;
    e0 = e1;
  };
  double boundary = std::floor(s.start_time) + 1.0;
  for (const double e : s.boundary_seconds) {
    if (!(boundary < now)) break;
    add(boundary, e);
    boundary += 1.0;
  }
  add(now, s.elapsed_seconds);
  const double mc = sum_lc / sum_l, mr = sum_w / sum_l;
  const double sxx = sum_lcc - sum_l * mc * mc;
  const double sxy = sum_cw - mc * sum_w;
  constexpr double kSpread = 0.05;  // the least spread of costs (their deviation / mean) to fit
  if (sxx > kSpread * kSpread * mc * mc * sum_l) {
    double b = std::max(sxy / sxx, 0.0);
    double a = mr - b * mc;
    if (a < 0.0) {
      a = 0.0;
      b = sum_cw / sum_lcc;
    }
    return a * (end - now) + b * SceneCost(costs, now, end);
  }
  const double done = mean * (now - s.start_time) + SceneCost(costs, s.start_time, now);
  const double rest = mean * (end - now) + SceneCost(costs, now, end);
  if (!(done > 0.0)) return std::nullopt;
  return s.elapsed_seconds * rest / done;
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
    if (const std::optional<double> left = SecondsLeft(s)) {
      std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "  %s left",
                    MinutesSeconds(*left).c_str());
    }
  }
  return text;
}

std::string FormatDone(double seconds) {
  return "done in " + MinutesSeconds(seconds);
}

ProgressLine::ProgressLine(std::FILE* out)
    : out_(out),
      enabled_(isatty(fileno(out)) != 0),
      created_(std::chrono::steady_clock::now()),
      start_(created_) {}

void ProgressLine::Draw(const std::string& text) {
  std::fprintf(out_, "\r%s\033[K", text.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressLine::Update(ProgressState state) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!started_) {
    // What ran before the first frame (start-up, finding the song's end) is
    // not part of the frames' rate.
    start_ = now;
    started_ = true;
  }
  state.elapsed_seconds = std::chrono::duration<double>(now - start_).count();
  const double first = std::floor(state.start_time) + 1.0;
  while (state.scene_time >= first + static_cast<double>(boundaries_.size())) {
    boundaries_.push_back(state.elapsed_seconds);
  }
  state.pattern_costs = costs_;
  state.boundary_seconds = boundaries_;
  last_ = state;
  if (drawn_ && now - last_draw_ < std::chrono::milliseconds(250)) return;
  last_draw_ = now;
  Draw(FormatProgress(state));
}

void ProgressLine::FramesDone() {
  if (!enabled_ || !started_) return;
  ProgressState state = last_;
  // Every frame is in: what is left is the output's finish, which the
  // estimate does not see.
  const bool share = state.end_time && *state.end_time > state.start_time;
  state.end_time.reset();
  Draw(FormatProgress(state) + (share ? "  100%" : "") + "  finishing");
}

void ProgressLine::Done() {
  if (!enabled_) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - created_).count();
  std::string text = FormatDone(seconds);
  if (started_) text = "frame " + std::to_string(last_.frames) + "  " + text;
  Draw(text);
  Finish();
}

void ProgressLine::Finish() {
  if (enabled_ && drawn_) std::fprintf(out_, "\n");
  drawn_ = false;
}

}  // namespace host
