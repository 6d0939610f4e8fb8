#include "host/live/timeline_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "driver/timeline.h"
#include "host/run/host_options.h"
#include "host/run/scene_time.h"
#include "state/numeric.h"

namespace host {
namespace {

constexpr int kDefaultTempo = 125;
// The title cards' rows, as the program's own title drawing tests them
// (scene time x 64, both ends included).
constexpr double kFirstCardStart = 126 / 64.0, kFirstCardEnd = 160 / 64.0;
constexpr double kSecondCardStart = 384 / 64.0, kSecondCardEnd = 416 / 64.0;
// The raytracer's object sets change with the clock's whole unit.
constexpr double kSecondSet = 10, kThirdSet = 20;
// The greetings are written while 18 <= t < 20.
constexpr double kGreetingsStart = 18, kGreetingsEnd = 20;

// A layer block runs while its strength is above 0: from s to e.
SceneMark Layer(const q2::FadeEnvelope& v, std::string_view name) {
  return {v.s, v.e, name, SceneMark::Kind::kLayer};
}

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

const std::vector<SceneMark>& SceneMarks() {
  static const std::vector<SceneMark> marks = [] {
    using K = SceneMark::Kind;
    std::vector<SceneMark> m = {
        {0, kSecondSet, "red ground and mirror ball", K::kRaytraced},
        {kFirstCardStart, kFirstCardEnd, "title card", K::kTitleCard},
        Layer(q2::kWarpTunnelFade, "tunnel"),
        {kSecondCardStart, kSecondCardEnd, "title card", K::kTitleCard},
        Layer(q2::kGroundPlaneFade, "ground"),
        {kSecondSet, kThirdSet, "golden rings", K::kRaytraced},
        Layer(q2::kShadedWarpsFade, "warps"),
        Layer(q2::kPlasmaFade, "plasma"),
        {kGreetingsStart, kGreetingsEnd, "greetings", K::kLayer},
        {kThirdSet, kMaxSceneTime, "pillars in fog", K::kRaytraced},
    };
    std::stable_sort(m.begin(), m.end(),
                     [](const SceneMark& a, const SceneMark& b) { return a.start < b.start; });
    return m;
  }();
  return marks;
}

std::string_view SceneAt(double t) {
  std::string_view name;
  int rank = -1;
  for (const SceneMark& m : SceneMarks()) {
    if (t < m.start || t >= m.end) continue;
    // A title card over a layer over a set; of equals, the later one.
    const int r = m.kind == SceneMark::Kind::kTitleCard ? 2 : m.kind == SceneMark::Kind::kLayer;
    if (r >= rank) {
      rank = r;
      name = m.name;
    }
  }
  return name;
}

double SecondsOfSceneTime(double t, int tempo) {
  const double ticks_per_second = (tempo > 0 ? tempo : kDefaultTempo) / 2.5;
  return t * kTicksPerPattern / ticks_per_second;
}

double SceneTimeOfSeconds(double seconds, int tempo) {
  const double ticks_per_second = (tempo > 0 ? tempo : kDefaultTempo) / 2.5;
  return seconds * ticks_per_second / kTicksPerPattern;
}

std::string ClockText(double seconds) {
  const int32_t whole = q2::Trunc(std::max(seconds, 0.0));
  char text[24];
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}

ViewRect TimelineBar(int width, int height) {
  const int margin = std::max(4, width / 40);
  return {margin, height - 10, std::max(width - 2 * margin, 1), 4};
}

double SceneTimeAtColumn(int x, const ViewRect& bar, double length) {
  const int column = std::clamp(x - bar.x, 0, bar.width - 1);
  return (column + 0.5) * length / bar.width;
}

int ColumnOfSceneTime(double t, const ViewRect& bar, double length) {
  if (!(length > 0)) return bar.x;
  const double fraction = std::clamp(t / length, 0.0, 1.0);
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
