#pragma once
// The camera path: evaluates CameraKeys at the scene clock every frame, and
// derives the per-frame cached object terms.
#include "state/raytrace_state.h"

namespace q2 {

struct Intro;

// Camera, target and roll to the three basis vectors; a camera standing on its
// target looks along (0, 0, 1), a vertical view gets cy = 1, sy = 0.
CameraBasis BuildCameraBasis(const Vec3& camera, const Vec3& target, double roll);

// Writes CameraPosition, the basis, CameraZoom, the light position, RayGain
// and RayWeight for the clock, and limits ImageEnergy to [0.5, 3]. Past the
// last key nothing is extrapolated: the key search stops at the last key and
// the interpolation factor is held in [0, 1].
void UpdateCameraPath(Intro& intro, float clock);

// The cached fields of objects 1 .. LastObject from CameraPosition and the
// light position (by each object's Kind; other kinds are left alone).
void PrepareObjects(RaytraceState& rt);

}  // namespace q2
