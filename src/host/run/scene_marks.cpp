#include "host/run/scene_marks.h"

#include <algorithm>

#include "driver/timeline.h"
#include "host/run/host_options.h"
#include "host/run/scene_time.h"
#include "music/music_timer.h"
#include "pc/pit.h"
#include "state/music_state.h"

namespace host {
namespace {

// The title cards' rows, as the program's title drawing tests them (scene
// time x 64, both ends included).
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

int Rank(SceneMark::Kind kind) {
  switch (kind) {
    case SceneMark::Kind::kTitleCard:
      return 2;
    case SceneMark::Kind::kLayer:
      return 1;
    case SceneMark::Kind::kRaytraced:
      break;
  }
  return 0;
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
        {kThirdSet, kMaxSceneTime + 1, "pillars in fog", K::kRaytraced},
    };
    std::stable_sort(m.begin(), m.end(),
                     [](const SceneMark& a, const SceneMark& b) { return a.start < b.start; });
    return m;
  }();
  return marks;
}

int SceneIndexAt(double t) {
  const std::vector<SceneMark>& marks = SceneMarks();
  int found = -1;
  for (int i = 0; i < static_cast<int>(marks.size()); ++i) {
    const SceneMark& m = marks[static_cast<size_t>(i)];
    if (t < m.start || t >= m.end) continue;
    // Of equal ranks the later start wins; the marks are in order of start.
    if (found < 0 || Rank(m.kind) >= Rank(marks[static_cast<size_t>(found)].kind)) found = i;
  }
  return found;
}

std::string_view SceneAt(double t) {
  const int i = SceneIndexAt(t);
  return i < 0 ? std::string_view{} : SceneMarks()[static_cast<size_t>(i)].name;
}

double SecondsPerPattern(const q2::MusicState& music) {
  if (music.TickInterval == 0) return 0;
  // The accumulator loses 4 an interrupt and gains TickInterval a song tick.
  const double interrupts_per_tick = music.TickInterval / 4.0;
  const double interrupt_seconds = static_cast<double>(q2::kTimerDivisor) / pc::Pit::kInputHz;
  return interrupts_per_tick * interrupt_seconds * kTicksPerPattern;
}

}  // namespace host
