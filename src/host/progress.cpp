/*
 * Shows a render's progress as one terminal line, redrawn in place. Update adds the elapsed time
 * to the caller's state and prints what FormatProgress makes of it; when the output is no
 * terminal, nothing is printed.
 */
#include "host/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace host {

std::string FormatProgress(const ProgressState& s) {
  char text[128];
  int n = std::snprintf(text, sizeof text, "frame %llu  t %.2f",
                        static_cast<unsigned long long>(s.frames), s.scene_time);
  if (s.end_time && *s.end_time > s.start_time) {
    const double fraction =
        std::clamp((s.scene_time - s.start_time) / (*s.end_time - s.start_time), 0.0, 1.0);
    // Rounded down, so 99.9 percent shows as 99% and 100% appears only at the end.
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "  %3d%%",
                       static_cast<int>(std::floor(fraction * 100.0)));
    if (fraction > 0.0 && s.elapsed_seconds > 0.0) {
      // Assumes a steady pace: 30 s spent on a quarter leaves 30 * 0.75 / 0.25 = 90 s, shown as
      // 1:30. The cap below shows as 5999:59.
      const double left = s.elapsed_seconds * (1.0 - fraction) / fraction;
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
  if (drawn_ && now - last_draw_ < std::chrono::milliseconds(250)) return;
  last_draw_ = now;
  state.elapsed_seconds = std::chrono::duration<double>(now - start_).count();
  // The escape sequence erases what a longer earlier line left behind.
  std::fprintf(out_, "\r%s\033[K", FormatProgress(state).c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressLine::Finish() {
  if (enabled_ && drawn_) std::fprintf(out_, "\n");
  drawn_ = false;
}

}  // namespace host
