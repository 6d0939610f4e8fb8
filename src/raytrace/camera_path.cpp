/*
 * Turns the scene clock into one frame's camera, light and gain, then caches the sphere and
 * cylinder terms that depend on them. UpdateCameraPath blends two neighbouring keys and hands the
 * result to BuildCameraBasis. PrepareObjects reads the camera and light positions left in
 * RaytraceState, so it has to run after them, and again whenever either moves. ImageEnergy links
 * frames: the lens flares add to it, and here it divides the gain.
 */
#include "raytrace/camera_path.h"

#include <cmath>

#include "raytrace/scene_sets.h"
#include "state/intro.h"
#include "state/numeric.h"
#include "state/portable_math.h"

namespace q2 {
namespace {

float Lerp(float from, float to, double f) {
  return static_cast<float>((double{to} - from) * f + from);
}

// The cached terms of a sphere relative to one point (camera or light): offset
// point - centre, c = |offset|^2 - r^2, its root (NaN for a point inside), and
// the distance |offset| - r.
void PrepareSpherePoint(const SceneObject& o, const Vec3& point, Vec3& offset, float& c,
                        float& root, float& distance) {
  offset = Subtract3(point, o.Centre);
  const double length_squared = LengthSquared3(offset);
  const double r = o.Radius;
  const double cc = length_squared - r * r;
  c = static_cast<float>(cc);
  root = static_cast<float>(std::sqrt(cc));
  distance = static_cast<float>(std::sqrt(length_squared) - r);
}

// The same for a cylinder: horizontal offset, horizontal c, and the distance
// including the gap above or below the cylinder's extent.
void PrepareCylinderPoint(const SceneObject& o, const Vec3& point, Vec3& offset, float& c,
                          float& root, float& distance) {
  // The zero y lets the offset serve as a purely horizontal vector, so the cylinder's axis is
  // treated as vertical.
  offset = {static_cast<float>(double{point.x} - o.Centre.x), 0.0f,
            static_cast<float>(double{point.z} - o.Centre.z)};
  const double horizontal_squared = double{offset.x} * offset.x + double{offset.z} * offset.z;
  const double r = o.Radius;
  const double cc = horizontal_squared - r * r;
  c = static_cast<float>(cc);
  root = static_cast<float>(std::sqrt(cc));
  // Holds the square of the vertical gap, ready to be added under the root below. A point 4 from
  // the axis of a cylinder of radius 1 and 4 above its top has radial 3 and gap 16, giving
  // distance 5.
  double gap = 0.0;
  if (point.y < o.LowerY) {
    gap = (double{o.LowerY} - point.y) * (double{o.LowerY} - point.y);
  } else if (point.y > o.UpperY) {
    gap = (double{o.UpperY} - point.y) * (double{o.UpperY} - point.y);
  }
  const double radial = std::sqrt(horizontal_squared) - r;
  distance = static_cast<float>(std::sqrt(radial * radial + gap));
}

}  // namespace

CameraBasis BuildCameraBasis(const Vec3& camera, const Vec3& target, double roll) {
  double dx = double{camera.x} - target.x;
  double dy = double{camera.y} - target.y;
  double dz = double{camera.z} - target.z;
  const double sr = Sin(roll), cr = Cos(roll);
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  dx = SafeDivide(dx, length, 0);
  dy = SafeDivide(dy, length, 0);
  dz = SafeDivide(dz, length, 1);
  // With d of unit length, h is the cosine of its elevation, and cy and sy are the cosine and sine
  // of its heading. A camera at (0, 0, 5) with its target at the origin and no roll gives U = (-1,
  // 0, 0), V = (0, 1, 0), W = (0, 0, -1).
  const double h = std::sqrt(dx * dx + dz * dz);
  const double cy = SafeDivide(dz, h, 1);
  const double sy = SafeDivide(dx, h, 0);
  CameraBasis basis;
  basis.U = {static_cast<float>(-cy * cr + sy * dy * sr), static_cast<float>(-h * sr),
             static_cast<float>(sy * cr + cy * dy * sr)};
  basis.V = {static_cast<float>(-cy * sr - sy * dy * cr), static_cast<float>(h * cr),
             static_cast<float>(sy * sr - cy * dy * cr)};
  basis.W = {static_cast<float>(-dx), static_cast<float>(-dy), static_cast<float>(-dz)};
  return basis;
}

void UpdateCameraPath(Intro& intro, float clock) {
  RaytraceState& rt = intro.raytrace;
  // Starting at 1 guarantees a key before i. A clock exactly on a key's time ends the segment
  // there with f = 1, and two inner keys with equal times make a cut, since the search steps over
  // the empty segment between them.
  int i = 1;
  while (i < kCameraKeyCount - 1 && CameraKeys[i].Time < clock) ++i;
  const CameraKey& a = CameraKeys[i - 1];
  const CameraKey& b = CameraKeys[i];
  double f = (double{clock} - a.Time) / (double{b.Time} - a.Time);
  if (f < 0.0) f = 0.0;
  if (f > 1.0) f = 1.0;

  rt.CameraPosition = {Lerp(a.CameraX, b.CameraX, f), Lerp(a.CameraY, b.CameraY, f),
                       Lerp(a.CameraZ, b.CameraZ, f)};
  const Vec3 target{Lerp(a.TargetX, b.TargetX, f), Lerp(a.TargetY, b.TargetY, f),
                    Lerp(a.TargetZ, b.TargetZ, f)};
  const float roll = Lerp(a.Roll, b.Roll, f);
  rt.CameraZoom = Lerp(a.Zoom, b.Zoom, f);
  rt.Light.Position = {Lerp(a.LightX, b.LightX, f), Lerp(a.LightY, b.LightY, f),
                       Lerp(a.LightZ, b.LightZ, f)};
  const double brightness = Lerp(a.Brightness, b.Brightness, f);

  // A reference, so the limits are stored back for later frames. They also bound the division: at
  // brightness 1 the gain runs from 2 (energy 0.5) down to 1/3 (energy 3).
  float& energy = intro.display.ImageEnergy;
  if (energy < 0.5f) energy = 0.5f;
  if (energy > 3.0f) energy = 3.0f;
  rt.RayGain = static_cast<float>(brightness * brightness / energy);
  // Leaves out the energy: RunRaytracerStep derives the ray deadline and floor from this weight,
  // so they follow the path's brightness and not the exposure.
  rt.RayWeight = static_cast<float>(brightness * brightness);

  rt.Basis = BuildCameraBasis(rt.CameraPosition, target, roll);
}

void PrepareObjects(RaytraceState& rt) {
  for (int n = 1; n <= rt.LastObject; ++n) {
    SceneObject& o = rt.Object(n);
    if (o.Kind != kSphere && o.Kind != kCylinder) continue;
    o.RadiusSquared = static_cast<float>(double{o.Radius} * o.Radius);
    o.InverseRadius = static_cast<float>(1.0 / o.Radius);
    // Both functions share one signature, so the same two calls fill the camera terms and the
    // light terms for either kind.
    const auto prepare = o.Kind == kSphere ? PrepareSpherePoint : PrepareCylinderPoint;
    prepare(o, rt.CameraPosition, o.CameraOffset, o.CameraC, o.CameraRoot, o.CameraDistance);
    prepare(o, rt.Light.Position, o.LightOffset, o.LightC, o.LightRoot, o.LightDistance);
  }
}

}  // namespace q2
