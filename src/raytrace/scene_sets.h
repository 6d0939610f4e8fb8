#pragma once
// The three stored object sets and the keyframed camera path.
#include <array>
#include <cstdint>

#include "state/raytrace_state.h"
#include "state/scene_object.h"

namespace q2 {

struct SceneSet {
  std::array<SceneObject, 6> Objects;  // cached fields zero
  int16_t LastObject;
  int16_t FirstCylinder;
  uint8_t FogRipple;
};

// Set 0: red ground and a mirror ball (scene clock 0..9); set 1: two stacked
// golden rings in the dark (10..19); set 2: ground, a large mirror ball and
// four reflective pillars in rippled fog (20..1000).
extern const std::array<SceneSet, 3> kSceneSets;

// One camera key: 13 singles. Times (scene clock units) increase strictly.
struct CameraKey {
  float Time;
  float CameraX, CameraY, CameraZ;
  float TargetX, TargetY, TargetZ;
  float Roll;  // radians
  float Zoom;
  float LightX, LightY, LightZ;
  float Brightness;
};

inline constexpr int kCameraKeyCount = 25;
extern const std::array<CameraKey, kCameraKeyCount> CameraKeys;

// Copies the set for the whole unit of the clock over the object array
// (cached fields become zero) with its LastObject, FirstCylinder and
// FogRipple; a clock outside 0 .. 1000.x leaves everything as it is.
void LoadSceneSet(RaytraceState& rt, float clock);

}  // namespace q2
