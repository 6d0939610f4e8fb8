#pragma once
// The scenes of the program's timeline as a viewer's timeline marks them,
// and the song's seconds against its scene time as the machine plays it.
// Times are scene time (patterns).
#include <string_view>
#include <vector>

namespace q2 {
struct MusicState;
}

namespace host {

struct SceneMark {
  enum class Kind { kTitleCard, kRaytraced, kLayer };
  double start = 0, end = 0;  // scene time; end past the song for the last set
  std::string_view name;
  Kind kind = Kind::kLayer;
};

// The scenes as the program's timeline runs them, in order of their start;
// each runs while start <= t < end.
const std::vector<SceneMark>& SceneMarks();
// The scene that begins last among those running at t (a layer over a
// raytraced set, a title card over both); empty outside every scene.
std::string_view SceneAt(double t);
// The index in SceneMarks of that scene, or -1.
int SceneIndexAt(double t);

// Seconds of machine time one pattern lasts at the tempo the song plays at
// now: the music timer's interrupt rate over its quarter-interrupt interval
// per song tick; 0 before the music has started.
double SecondsPerPattern(const q2::MusicState& music);

}  // namespace host
