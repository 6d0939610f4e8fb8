/*
 * Builds three constant object sets and a table of camera keys, and copies one set into the
 * raytracer's state according to the scene clock. Small constexpr builders supply the objects, so
 * the table only states what differs between them. LoadSceneSet overwrites the live objects and
 * their index limits together, since the limits only make sense for the array they were written
 * with.
 */
#include "raytrace/scene_sets.h"

#include "state/numeric.h"

namespace q2 {
namespace {

// Fields not assigned here keep SceneObject's defaults. Smaller y is higher: a ball at y -20 with
// radius 20 spans -40 to 0 and rests on the ground's top at 0.
constexpr SceneObject Sphere(Vec3 centre, float radius, float lower_y, float upper_y, Vec3 diffuse,
                             Vec3 ambient, Vec3 reflection, uint8_t shadow, uint8_t reflective) {
  SceneObject o;
  o.Centre = centre;
  o.Radius = radius;
  o.LowerY = lower_y;
  o.UpperY = upper_y;
  o.Kind = kSphere;
  o.Diffuse = diffuse;
  o.Ambient = ambient;
  o.Reflection = reflection;
  o.CastsShadow = shadow;
  o.Reflective = reflective;
  return o;
}

constexpr SceneObject Cylinder(Vec3 centre, float radius, float lower_y, float upper_y,
                               Vec3 diffuse, Vec3 ambient, Vec3 reflection, uint8_t shadow,
                               uint8_t reflective) {
  // Reuses the sphere's field filling, so Kind must be overwritten afterwards.
  SceneObject o =
      Sphere(centre, radius, lower_y, upper_y, diffuse, ambient, reflection, shadow, reflective);
  o.Kind = kCylinder;
  return o;
}

// Pads the slots past LastObject.
constexpr SceneObject kEmpty{};

// The y range runs to 20, past the ground's top at 0, so the foot is sunk in the curved ground.
constexpr SceneObject Pillar(Vec3 centre) {
  return Cylinder(centre, 25, -110, 20, {0.75f, 0.25f, 0.05f}, {0.3f, 0.1f, 0.02f}, {0.5f, 0.1f, 0},
                  1, 1);
}

constexpr SceneObject Ring(float lower_y, float upper_y) {
  return Cylinder({0, 0, 0}, 40, lower_y, upper_y, {0.75f, 0.45f, 0.05f}, {0.15f, 0.05f, 0},
                  {0, 0, 0}, 1, 0);
}

}  // namespace

// LastObject and FirstCylinder count from 1, and spheres must precede cylinders. Set 2 has two
// spheres and four pillars, giving 6 and 3; set 0 has no cylinder, so its FirstCylinder is 3, one
// past LastObject.
const std::array<SceneSet, 3> kSceneSets{{
    {{Sphere({0, 10000, 0}, 10000, 0, 1, {0.65f, 0.15f, 0.15f}, {0.26f, 0.03f, 0.03f}, {0, 0, 0}, 0,
             0),
      Sphere({0, -20, 0}, 20, -40, 0, {0, 0, 0}, {0, 0, 0}, {1, 0.5f, 0.5f}, 1, 1), kEmpty, kEmpty,
      kEmpty, kEmpty},
     2,
     3,
     0},
    {{Ring(-55, -42), Ring(-28, -15), kEmpty, kEmpty, kEmpty, kEmpty}, 2, 1, 0},
    {{Sphere({0, 10000, 0}, 10000, 0, 1, {0.65f, 0.15f, 0.15f}, {0.46f, 0.16f, 0.1f}, {0, 0, 0}, 0,
             0),
      Sphere({0, -110, 0}, 70, 0, 1, {0.35f, 0.15f, 0.05f}, {0, 0, 0}, {0.9f, 0.9f, 0.9f}, 0, 1),
      Pillar({-40, 0, -40}), Pillar({40, 0, -40}), Pillar({-40, 0, 40}), Pillar({40, 0, 40})},
     6,
     3,
     1},
}};

// time, camera xyz, target xyz, roll, zoom, light xyz, brightness
const std::array<CameraKey, kCameraKeyCount> CameraKeys{{
    {0, 0, -20, 100, 0, -20, 0, 0, 0.6f, 0, -20, -60, 0},
    {1, 0, -20, 100, 0, -20, 0, 0, 0.6f, 0, -30, -60, 1},
    {3, 0, -20, 100, 0, -20, 0, 0, 0.6f, -50, -38, -10, 1},
    {3.4f, -5, -30, 95, 0, -20, 0, 0, 0.6f, -60, -40, 0, 1},
    {4.7f, -20, -80, 0, 0, -20, 0, 0, 0.6f, -20, -47, 40, 1},
    {6, 0, -20, -100, 0, -20, 0, 0, 0.6f, 0, -53, 60, 1},
    {7, 0, -20, -61, 0, -20, 0, 0, 0.6f, 0, -30, 60, 1},
    {8, 0, -20, -22, 0, -20, 0, 0, 1, 0, -30, 60, 0},
    {12, 0, -25, 140, 0, -20, 0, 0, 0.6f, 0, 30, 0, 0},
    {12.3f, 0, -30, 135, 0, -20, 0, 0, 0.6f, 0, 20, 0, 1},
    {13, 0, -35, 130, 0, -20, 0, 0, 0.6f, 0, -30, 0, 1},
    {14, 0, -70, 100, 0, -20, 0, 0, 0.6f, 0, -90, 0, 1},
    {15, 0, -95, 50, 0, -20, 0, 0, 0.6f, 0, -70, 0, 1},
    {16, 0, -105, 0, 0, -20, 0, 0, 0.6f, 0, -10, 0, 1},
    {17, 0, -50, 0, 0, -20, 0, 0, 0.6f, 0, 70, 0, 0},
    {20, 20, -35, 140, -40, -10, -40, 0, 0.6f, 0, -10, 0, 0},
    {20.5f, 15, -35, 120, -30, -10, -30, 0, 0.6f, -50, -10, 0, 1},
    {21, 10, -35, 100, -30, -10, -30, 0, 0.6f, -100, -10, 0, 1},
    {22, 10, -35, 60, -20, -10, -20, 0, 0.6f, -70, -10, -100, 1},
    {23, 10, -35, 20, -10, -20, -10, 0, 0.6f, 0, -10, -50, 1},
    {24, 10, -35, -10, 0, -30, 0, 0, 0.6f, 0, -10, 0, 1},
    {25, 0, -35, -40, 0, -30, 0, 0, 0.6f, 0, -10, 50, 1},
    {27, 0, -35, -50, 0, -30, 0, 0, 0.6f, -40, -10, 70, 1},
    {28, 0, -35, -50, 0, -30, 0, 0, 0.6f, -40, -10, 70, 0},
    {100, 0, -90, 0, 0, -10, 0, 0, 0.6f, 0, -70, 0, 1},
}};

void LoadSceneSet(RaytraceState& rt, float clock) {
  // Truncation is towards zero, so 9.9 still selects set 0, and so does -0.5.
  const int32_t s = Trunc(clock);  // NaN or out of range: the indefinite value, no set
  int set;
  if (s >= 0 && s <= 9) {
    set = 0;
  } else if (s >= 10 && s <= 19) {
    set = 1;
  } else if (s >= 20 && s <= 1000) {
    set = 2;
  } else {
    // Returning before any assignment keeps the previous set whole.
    return;
  }
  const SceneSet& chosen = kSceneSets[set];
  rt.Objects = chosen.Objects;
  rt.LastObject = chosen.LastObject;
  rt.FirstCylinder = chosen.FirstCylinder;
  rt.FogRipple = chosen.FogRipple;
}

}  // namespace q2
