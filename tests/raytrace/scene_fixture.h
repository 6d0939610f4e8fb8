#pragma once
// Small hand-made scenes for the ray casting tests: objects placed directly
// into the object array, the cached terms prepared as a frame would.
#include <initializer_list>

#include "../support/test_machine.h"
#include "raytrace/camera_path.h"

namespace q2::testing {

inline SceneObject MakeSphere(Vec3 centre, float radius, Vec3 ambient, Vec3 diffuse = {},
                              uint8_t casts_shadow = 0) {
  SceneObject o;
  o.Kind = kSphere;
  o.Centre = centre;
  o.Radius = radius;
  o.Ambient = ambient;
  o.Diffuse = diffuse;
  o.CastsShadow = casts_shadow;
  return o;
}

inline SceneObject MakeCylinder(Vec3 axis, float radius, float lower_y, float upper_y, Vec3 ambient,
                                Vec3 diffuse = {}, uint8_t casts_shadow = 0) {
  SceneObject o = MakeSphere(axis, radius, ambient, diffuse, casts_shadow);
  o.Kind = kCylinder;
  o.LowerY = lower_y;
  o.UpperY = upper_y;
  return o;
}

struct SceneMachine : TestMachine {
  // Spheres first, then cylinders; camera and light; fog off unless asked.
  void Build(std::initializer_list<SceneObject> spheres,
             std::initializer_list<SceneObject> cylinders, Vec3 camera, Vec3 light,
             bool fog = false) {
    RaytraceState& rt = intro.raytrace;
    rt.Objects = {};
    int n = 1;
    for (const SceneObject& s : spheres) rt.Object(n++) = s;
    rt.FirstCylinder = static_cast<int16_t>(n);
    for (const SceneObject& c : cylinders) rt.Object(n++) = c;
    rt.LastObject = static_cast<int16_t>(n - 1);
    rt.CameraPosition = camera;
    rt.Light.Position = light;
    rt.FogRipple = 0;
    intro.settings.FogEnabled = fog ? 1 : 0;
    PrepareObjects(intro.raytrace);
  }
};

}  // namespace q2::testing
