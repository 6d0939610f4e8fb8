/*
 * Converts between scene time, seconds and columns of the bar, and paints the timeline from these
 * conversions. DrawTimeline lays the bar out with TimelineBar, and a pointer position means what
 * is drawn under it only if SceneTimeAtColumn is given that same rectangle. Nothing is kept
 * between calls: the view carries the moment, the length, the tempo and the pointer.
 */
#include "host/live/timeline_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/run/host_options.h"
#include "host/run/scene_time.h"
#include "state/numeric.h"

namespace host {
namespace {

constexpr int kDefaultTempo = 125;
uint32_t MarkColour(SceneMark::Kind kind) {
  switch (kind) {
    case SceneMark::Kind::kTitleCard:
      return 0xFFD040;
    case SceneMark::Kind::kRaytraced:
      return 0x40C0FF;
    case SceneMark::Kind::kLayer:
      break;
  }
  return 0xFF60C0;
}

}  // namespace

// Tempo 125 makes 50 ticks a second; a tempo of 0 or below takes the default, which keeps the
// divisor above zero.
double SecondsOfSceneTime(double t, int tempo) {
  const double ticks_per_second = (tempo > 0 ? tempo : kDefaultTempo) / 2.5;
  return t * kTicksPerPattern / ticks_per_second;
}

double SceneTimeOfSeconds(double seconds, int tempo) {
  const double ticks_per_second = (tempo > 0 ? tempo : kDefaultTempo) / 2.5;
  return seconds * ticks_per_second / kTicksPerPattern;
}

std::string ClockText(double seconds) {
  // Negative times read as 0:00, and 125.9 s as 2:05.
  const int32_t whole = q2::Trunc(std::max(seconds, 0.0));
  char text[24];
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}

ViewRect TimelineBar(int width, int height) {
  // A canvas 640 wide gets a margin of 16 and a bar of 608; below 160 the margin stays at 4.
  const int margin = std::max(4, width / 40);
  return {margin, height - 10, std::max(width - 2 * margin, 1), 4};
}

double SceneTimeAtColumn(int x, const ViewRect& bar, double length) {
  // Columns beside the bar count as its nearest end. With 100 columns and length 50, the first
  // gives 0.25 and the last 49.75.
  const int column = std::clamp(x - bar.x, 0, bar.width - 1);
  return (column + 0.5) * length / bar.width;
}

int ColumnOfSceneTime(double t, const ViewRect& bar, double length) {
  // Written as a negation so that a NaN length also stops here, before the division.
  if (!(length > 0)) return bar.x;
  const double fraction = std::clamp(t / length, 0.0, 1.0);
  // At t equal to length the product is bar.width, one past the last column, hence the min.
  return bar.x + std::min(q2::Trunc(fraction * bar.width), bar.width - 1);
}

void DrawTimeline(OverlayCanvas& canvas, const TimelineView& view) {
  const ViewRect bar = TimelineBar(canvas.Width(), canvas.Height());
  // A dark band behind it all, so the bar reads over any picture.
  const int top = bar.y - OverlayCanvas::kTextHeight - 8;
  canvas.Fill({0, top, canvas.Width(), canvas.Height() - top}, Argb(0xA0, 0, 0, 0));
  const int now = ColumnOfSceneTime(view.scene_time, bar, view.length);
  canvas.Fill(bar, Argb(0xFF, 0x50, 0x50, 0x50));
  canvas.Fill({bar.x, bar.y, now - bar.x + 1, bar.height}, Argb(0xFF, 0xE0, 0xE0, 0xE0));
  for (const SceneMark& m : SceneMarks()) {
    // A mark past the end would otherwise be clamped onto the last column.
    if (m.start >= view.length) continue;
    const int x = ColumnOfSceneTime(m.start, bar, view.length);
    canvas.Fill({x, bar.y - 3, 1, bar.height + 6}, 0xFF000000 | MarkColour(m.kind));
  }
  double shown = view.scene_time;
  if (view.hover) {
    shown = SceneTimeAtColumn(*view.hover, bar, view.length);
    canvas.Fill(
        {std::clamp(*view.hover, bar.x, bar.x + bar.width - 1), bar.y - 4, 1, bar.height + 8},
        Argb(0xFF, 0xFF, 0xFF, 0xFF));
  }
  const std::string text = ClockText(SecondsOfSceneTime(shown, view.tempo)) + " / " +
                           ClockText(SecondsOfSceneTime(view.length, view.tempo)) + "  " +
                           std::string(SceneAt(shown));
  canvas.Text(bar.x, bar.y - OverlayCanvas::kTextHeight - 5, text, 0xFFFFFF);
}

}  // namespace host
