// Nearest hits, shading, shadows, reflections and fog.
#include "raytrace/ray_cast.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "raytrace/scene_sets.h"
#include "scene_fixture.h"

namespace q2 {
namespace {

using testing::MakeCylinder;
using testing::MakeSphere;
using testing::SceneMachine;

constexpr Vec3 kRed{0.5f, 0, 0}, kGreen{0, 0.5f, 0}, kBlue{0, 0, 0.5f};
constexpr Vec3 kFarLight{0, -100000, 0};  // no fog sample reaches it
const Vec3 kLightColour{310, 220, 30};

void ExpectColour(const Vec3& c, double r, double g, double b, double relative = 1e-5) {
  EXPECT_NEAR(c.x, r, relative * std::fabs(r) + 1e-7);
  EXPECT_NEAR(c.y, g, relative * std::fabs(g) + 1e-7);
  EXPECT_NEAR(c.z, b, relative * std::fabs(b) + 1e-7);
}

Vec3 Primary(SceneMachine& m, Vec3 d, int16_t depth = kPrimaryDepth) {
  Vec3 c{-1, -1, -1};
  TracePrimaryRay(MakeTraceContext(m.intro), m.intro.raytrace.CameraPosition, d, c, depth);
  return c;
}

Vec3 Secondary(SceneMachine& m, Vec3 o, Vec3 d, int16_t depth = 0) {
  Vec3 c{-1, -1, -1};
  TraceSecondaryRay(MakeTraceContext(m.intro), o, d, c, depth);
  return c;
}

TEST(HitBounds, MinimumDistanceAndTies) {
  struct Case {
    double t;
    float tmin;
    bool primary_sphere, primary_cylinder, secondary;
  };
  const Case cases[] = {
      {0.01, 1e20f, true, false, false},  // exactly the minimum
      {0.0099999, 1e20f, false, false, false},
      {0.0100001, 1e20f, true, true, true},
      {5.0, 5.0f, true, false, false},  // a tie with the nearest so far
      {4.9, 5.0f, true, true, true},
      {5.1, 5.0f, false, false, false},
      {std::nan(""), 1e20f, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(PrimarySphereAccepts(c.t, c.tmin), c.primary_sphere);
    EXPECT_EQ(PrimaryCylinderAccepts(c.t, c.tmin), c.primary_cylinder);
    EXPECT_EQ(SecondaryAccepts(c.t, c.tmin), c.secondary);
  }
}

TEST(RayCast, MissIsBackground) {
  SceneMachine m;
  m.Build({MakeSphere({0, 0, -50}, 10, kRed)}, {}, {0, 0, 0}, kFarLight);
  ExpectColour(Primary(m, {0, 0, -1}), 0, 0, 0);  // travels +z, away from the sphere
  ExpectColour(Secondary(m, {0, 0, 0}, {0, 0, -1}), 0, 0, 0);
  ExpectColour(Primary(m, {0, 0, 1}), 0.5, 0, 0);  // travels -z, into it
}

TEST(RayCast, LaterSphereWinsATieForPrimaryRaysOnly) {
  SceneMachine m;
  m.Build({MakeSphere({0, 0, -50}, 10, kRed), MakeSphere({0, 0, -50}, 10, kGreen)}, {}, {0, 0, 0},
          kFarLight);
  ExpectColour(Primary(m, {0, 0, 1}), 0, 0.5, 0);
  ExpectColour(Secondary(m, {0, 0, 0}, {0, 0, 1}), 0.5, 0, 0);
}

TEST(RayCast, NearestObjectWinsWhateverItsNumber) {
  SceneMachine m;
  m.Build({MakeSphere({0, 0, -80}, 10, kRed), MakeSphere({0, 0, -40}, 10, kGreen)},
          {MakeCylinder({0, 0, -60}, 5, -10, 10, kBlue)}, {0, 0, 0}, kFarLight);
  ExpectColour(Primary(m, {0, 0, 1}), 0, 0.5, 0);
  ExpectColour(Secondary(m, {0, 0, 0}, {0, 0, 1}), 0, 0.5, 0);
  m.Build({MakeSphere({0, 0, -80}, 10, kRed)}, {MakeCylinder({0, 0, -60}, 5, -10, 10, kBlue)},
          {0, 0, 0}, kFarLight);
  ExpectColour(Primary(m, {0, 0, 1}), 0, 0, 0.5);
  ExpectColour(Secondary(m, {0, 0, 0}, {0, 0, 1}), 0, 0, 0.5);
}

TEST(RayCast, CameraInsideASphereNeverHitsIt) {
  SceneMachine m;
  m.Build({MakeSphere({0, 0, 0}, 100, kRed), MakeSphere({0, 0, -50}, 10, kGreen)}, {}, {0, 0, 0},
          kFarLight);
  ASSERT_TRUE(std::isnan(m.intro.raytrace.Object(1).CameraRoot));
  ExpectColour(Primary(m, {0, 0, 1}), 0, 0.5, 0);
  ExpectColour(Primary(m, {0, 0, -1}), 0, 0, 0);
  ExpectColour(Secondary(m, {0, 0, 0}, {0, 0, -1}), 0, 0, 0);  // only the nearer root counts
}

TEST(RayCast, CylinderHeightBoundsIncludedForPrimaryExcludedForSecondary) {
  struct Case {
    float y;
    bool primary, secondary;
  };
  const Case cases[] = {{-10.0f, true, false},
                        {0.0f, true, false},
                        {-9.99f, true, true},
                        {-10.01f, false, false},
                        {0.01f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    SceneMachine m;
    m.Build({}, {MakeCylinder({0, 0, -50}, 10, -10, 0, kBlue)}, {0, c.y, 0}, kFarLight);
    ExpectColour(Primary(m, {0, 0, 1}), 0, 0, c.primary ? 0.5 : 0);
    ExpectColour(Secondary(m, {0, c.y, 0}, {0, 0, 1}), 0, 0, c.secondary ? 0.5 : 0);
  }
}

TEST(RayCast, VerticalRayNeverCrossesACylinderWall) {
  SceneMachine m;
  m.Build({}, {MakeCylinder({0, 0, 0}, 10, -10, 10, kBlue)}, {5, -50, 0}, kFarLight);
  ExpectColour(Primary(m, {0, -1, 0}), 0, 0, 0);
  ExpectColour(Secondary(m, {5, -50, 0}, {0, -1, 0}), 0, 0, 0);
}

TEST(RayCast, RingSeenFromInsideShowsItsFarWall) {
  SceneMachine m;
  m.Build({}, {MakeCylinder({0, 0, 0}, 10, -10, 10, kBlue)}, {0, 0, 0}, kFarLight);
  ExpectColour(Primary(m, {0, 0, 1}), 0, 0, 0.5);
  ExpectColour(Secondary(m, {0, 0, 0}, {1, 0, 0}), 0, 0, 0.5);
}

TEST(Shading, LightTenUnitsAlongTheNormal) {
  // Hit point (0, 0, -40) of a sphere at (0, 0, -50); the light 10 units out
  // along the normal: colour = light x 0.1 x Diffuse + Ambient.
  const Vec3 diffuse{0.5f, 0.25f, 1.0f}, ambient{0.1f, 0.2f, 0.3f};
  for (const bool cylinder : {false, true}) {
    SCOPED_TRACE(cylinder);
    SceneMachine m;
    if (cylinder) {
      m.Build({}, {MakeCylinder({0, 0, -50}, 10, -20, 20, ambient, diffuse)}, {0, 0, 0},
              {0, 0, -30});
    } else {
      m.Build({MakeSphere({0, 0, -50}, 10, ambient, diffuse)}, {}, {0, 0, 0}, {0, 0, -30});
    }
    const Vec3 c = Primary(m, {0, 0, 1});
    ExpectColour(c, 310 * 0.1 * 0.5 + 0.1, 220 * 0.1 * 0.25 + 0.2, 30 * 0.1 * 1.0 + 0.3);
  }
}

TEST(Shading, FalloffIsCosineOverDistance) {
  // Light 20 units away at 60 degrees from the normal: cos / distance = 0.025.
  SceneMachine m;
  const double angle = std::acos(0.5);
  const Vec3 light{static_cast<float>(20 * std::sin(angle)), 0,
                   static_cast<float>(-40 + 20 * std::cos(angle))};
  m.Build({MakeSphere({0, 0, -50}, 10, {}, {1, 1, 1})}, {}, {0, 0, 0}, light);
  ExpectColour(Primary(m, {0, 0, 1}), 310 * 0.025, 220 * 0.025, 30 * 0.025, 1e-4);
}

TEST(Shading, LightBehindTheSurfaceOrShadowedGivesAmbientOnly) {
  const Vec3 ambient{0.1f, 0.2f, 0.3f};
  SceneMachine m;
  m.Build({MakeSphere({0, 0, -50}, 10, ambient, {1, 1, 1})}, {}, {0, 0, 0}, {0, 0, -80});
  ExpectColour(Primary(m, {0, 0, 1}), 0.1, 0.2, 0.3);
  // A shadow caster halfway between the hit point (0, 0, -40) and the light,
  // off the camera ray.
  m.Build({MakeSphere({0, 0, -50}, 10, ambient, {1, 1, 1}), MakeSphere({0, -5, -35}, 2, {}, {}, 1)},
          {}, {0, 0, 0}, {0, -10, -30});
  ExpectColour(Primary(m, {0, 0, 1}), 0.1, 0.2, 0.3);
  m.intro.raytrace.Object(2).CastsShadow = 0;  // lit again: cos 45 degrees over distance 14.1
  PrepareObjects(m.intro.raytrace);
  ExpectColour(Primary(m, {0, 0, 1}), 310 * 0.05 + 0.1, 220 * 0.05 + 0.2, 30 * 0.05 + 0.3, 1e-4);
}

TEST(Shading, ReflectionDepthZeroUsesTheBackground) {
  // A mirror at z = -40 faces a green sphere at z = +40 behind the origin.
  SceneObject mirror = MakeSphere({0, 0, -50}, 10, {0.1f, 0, 0});
  mirror.Reflective = 1;
  mirror.Reflection = {1, 1, 0.5f};
  SceneMachine m;
  m.Build({mirror, MakeSphere({0, 0, 50}, 10, {0, 0.5f, 0.4f})}, {}, {0, 0, 0}, kFarLight);
  ExpectColour(Secondary(m, {0, 0, 0}, {0, 0, 1}, 0), 0.1, 0, 0);
  ExpectColour(Secondary(m, {0, 0, 0}, {0, 0, 1}, 1), 0.1, 0.5, 0.2);
  ExpectColour(Primary(m, {0, 0, 1}, 1), 0.1, 0.5, 0.2);
  ExpectColour(Primary(m, {0, 0, 1}, 0), 0.1, 0, 0);
  mirror.Reflective = 0;  // the weights alone do not make a mirror
  m.Build({mirror, MakeSphere({0, 0, 50}, 10, {0, 0.5f, 0.4f})}, {}, {0, 0, 0}, kFarLight);
  ExpectColour(Primary(m, {0, 0, 1}), 0.1, 0, 0);
}

TEST(Shading, MirrorsFacingEachOtherBounceThreeTimes) {
  // Two mirrors with ambient 1 and weight 0.5: each bounce adds half of the
  // next: depth 3 sees 1 + 0.5 (1 + 0.5 (1 + 0.5 (1))) = 1.875.
  SceneObject a = MakeSphere({0, 0, -50}, 10, {1, 1, 1});
  a.Reflective = 1;
  a.Reflection = {0.5f, 0.5f, 0.5f};
  SceneObject b = a;
  b.Centre = {0, 0, 50};
  SceneMachine m;
  m.Build({a, b}, {}, {0, 0, 0}, kFarLight);
  ExpectColour(Primary(m, {0, 0, 1}), 1.875, 1.875, 1.875);
}

TEST(LightVisible, BlockersBetweenPointAndLight) {
  struct Case {
    const char* name;
    std::vector<SceneObject> spheres, cylinders;
    Vec3 light, point;
    bool visible;
  };
  const SceneObject caster = MakeSphere({0, 0, 0}, 10, {}, {}, 1);
  const SceneObject pillar = MakeCylinder({0, 0, 0}, 5, -20, 20, {}, {}, 1);
  const Case cases[] = {
      {"sphere between", {caster}, {}, {0, 0, -50}, {0, 0, 50}, false},
      {"sphere beside", {caster}, {}, {20, 0, -50}, {20, 0, 50}, true},
      {"point before the sphere", {caster}, {}, {0, 0, -50}, {0, 0, -30}, true},
      {"light inside the sphere", {caster}, {}, {0, 0, 0}, {0, 0, 50}, true},
      {"sphere casts no shadow",
       {MakeSphere({0, 0, 0}, 10, {})},
       {},
       {0, 0, -50},
       {0, 0, 50},
       true},
      {"pillar between", {}, {pillar}, {-50, 0, 1}, {50, 0, -1}, false},
      {"segment above the pillar", {}, {pillar}, {-50, -30, 0}, {50, -30, 0}, true},
      {"segment below the pillar", {}, {pillar}, {-50, 30, 0}, {50, 30, 0}, true},
      {"point before the pillar", {}, {pillar}, {-50, 0, 0}, {-20, 0, 0}, true},
      {"pillar casts no shadow",
       {},
       {MakeCylinder({0, 0, 0}, 5, -20, 20, {})},
       {-50, 0, 0},
       {50, 0, 0},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneMachine m;
    RaytraceState& rt = m.intro.raytrace;
    rt.Objects = {};
    int n = 1;
    for (const SceneObject& s : c.spheres) rt.Object(n++) = s;
    rt.FirstCylinder = static_cast<int16_t>(n);
    for (const SceneObject& s : c.cylinders) rt.Object(n++) = s;
    rt.LastObject = static_cast<int16_t>(n - 1);
    rt.Light.Position = c.light;
    PrepareObjects(m.intro.raytrace);
    const Vec3 v = Subtract3(c.light, c.point);
    EXPECT_EQ(LightVisible(MakeTraceContext(m.intro), c.point, v), c.visible);
  }
}

TEST(Fog, SampleCounts) {
  struct Case {
    float tmin;
    int32_t samples;
  };
  const Case cases[] = {{200.0f, 6}, {kStartDistance, 6}, {199.9f, 5}, {30.0f, 0}, {40.0f, 1},
                        {33.4f, 1},  {33.3f, 0},          {0.5f, 0},   {100.0f, 3}};
  for (const Case& c : cases) EXPECT_EQ(FogSampleCount(c.tmin), c.samples) << c.tmin;
}

// The fog of one ray from the rule: samples at k x 100/3 for k = n .. 1, each
// lit sample scattering light x g / d^2 and passing 0.95 of the colour, a
// shadowed one passing 0.7.
Vec3 ExpectedFog(Vec3 colour, Vec3 o, Vec3 d, int n, Vec3 light, bool ripple, int shadowed_k = 0) {
  double c[3] = {colour.x, colour.y, colour.z};
  const double e[3] = {kLightColour.x, kLightColour.y, kLightColour.z};
  for (int k = n; k >= 1; --k) {
    const double t = k * 100.0 / 3.0;
    const double q[3] = {o.x - t * d.x, o.y - t * d.y, o.z - t * d.z};
    const double d2 = (light.x - q[0]) * (light.x - q[0]) + (light.y - q[1]) * (light.y - q[1]) +
                      (light.z - q[2]) * (light.z - q[2]);
    if (d2 > 250000) continue;
    for (int i = 0; i < 3; ++i) {
      if (k == shadowed_k) {
        c[i] *= 0.7;
      } else {
        const double g = ripple ? 1.8 / d2 * (std::cos(0.3 * q[1]) + 1) : 2.5 / d2;
        c[i] = 0.95 * c[i] + e[i] * g;
      }
    }
  }
  return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

TEST(Fog, MissGetsSixSamplesUpTo200) {
  for (const bool ripple : {false, true}) {
    SCOPED_TRACE(ripple);
    SceneMachine m;
    const Vec3 light{0, -30, -100};
    m.Build({}, {}, {0, -10, 0}, light, true);
    m.intro.raytrace.FogRipple = ripple ? 1 : 0;
    const Vec3 e = ExpectedFog({0, 0, 0}, {0, -10, 0}, {0, 0, 1}, 6, light, ripple);
    ExpectColour(Primary(m, {0, 0, 1}), e.x, e.y, e.z);
    // Five samples would leave out the one at 200, which lies 100 from the light.
    const Vec3 five = ExpectedFog({0, 0, 0}, {0, -10, 0}, {0, 0, 1}, 5, light, ripple);
    EXPECT_GT(e.x - five.x, 0.01 * e.x);
  }
}

TEST(Fog, SamplesOnlyUpToTheHit) {
  struct Case {
    float distance;
    int samples;
  };
  const Case cases[] = {{30, 0}, {40, 1}, {70, 2}, {250, 6}};
  const Vec3 light{20, 0, -50};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    SceneMachine m;
    m.Build({MakeSphere({0, 0, -(c.distance + 10)}, 10, {0.1f, 0.2f, 0.3f})}, {}, {0, 0, 0}, light,
            true);
    const Vec3 e = ExpectedFog({0.1f, 0.2f, 0.3f}, {0, 0, 0}, {0, 0, 1}, c.samples, light, false);
    ExpectColour(Primary(m, {0, 0, 1}), e.x, e.y, e.z);
  }
}

TEST(Fog, SamplesFarFromTheLightChangeNothing) {
  SceneMachine m;
  m.Build({MakeSphere({0, 0, -110}, 10, {0.1f, 0.2f, 0.3f})}, {}, {0, 0, 0}, {0, -600, 0}, true);
  ExpectColour(Primary(m, {0, 0, 1}), 0.1, 0.2, 0.3);
}

TEST(Fog, ShadowCastersDarkenTheSamplesBehindThem) {
  // Only the sample at k = 3, (0, 0, -100), has a blocker on its way to the light.
  struct Case {
    const char* name;
    std::vector<SceneObject> spheres, cylinders;
    Vec3 light;
    int shadowed_k;
  };
  const Case cases[] = {
      {"sphere", {MakeSphere({0, -50, -100}, 10, {}, {}, 1)}, {}, {0, -100, -100}, 3},
      {"light inside the sphere",
       {MakeSphere({0, -100, -100}, 10, {}, {}, 1)},
       {},
       {0, -100, -100},
       0},
      {"sphere casts no shadow", {MakeSphere({0, -50, -100}, 10, {})}, {}, {0, -100, -100}, 0},
      {"pillar", {}, {MakeCylinder({30, 0, -100}, 5, -50, 50, {}, {}, 1)}, {60, -20, -100}, 3},
      {"pillar below the segment",
       {},
       {MakeCylinder({30, 0, -100}, 5, 0, 50, {}, {}, 1)},
       {60, -20, -100},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneMachine m;
    RaytraceState& rt = m.intro.raytrace;
    m.Build({}, {}, {0, 0, 0}, c.light, true);
    int n = 1;
    for (const SceneObject& s : c.spheres) rt.Object(n++) = s;
    rt.FirstCylinder = static_cast<int16_t>(n);
    for (const SceneObject& s : c.cylinders) rt.Object(n++) = s;
    rt.LastObject = static_cast<int16_t>(n - 1);
    PrepareObjects(m.intro.raytrace);
    // A ray that travels +z misses every object and samples z = -33 .. -200.
    const Vec3 e = ExpectedFog({0, 0, 0}, {0, 0, 0}, {0, 0, 1}, 6, c.light, false, c.shadowed_k);
    ExpectColour(Primary(m, {0, 0, 1}), e.x, e.y, e.z);
  }
}

// The shadow test taking the cylinders two at a time must give the
// reference's answer and charge for every segment: the three object sets at
// a moment of theirs, and hand-made scenes with an odd number of cylinders,
// casters mixed with objects that cast none, the light inside a cylinder's
// circle and inside a sphere. Segments run from the light to points all over
// the scene, in both forms the tracer uses (the fog's, along the segment
// itself, and the lit test's, along the unit direction).
TEST(ShadowLanes, AgreeWithTheReferenceInAnswerAndCharge) {
  struct Scene {
    const char* name;
    float set_clock;  // < 0: the hand-made objects below
    std::vector<SceneObject> spheres, cylinders;
    Vec3 light;
  };
  const SceneObject pillar = MakeCylinder({-40, 0, -40}, 25, -110, 20, {}, {}, 1);
  const Scene scenes[] = {
      {"set 0", 2.0f, {}, {}, {}},
      {"set 1", 13.5f, {}, {}, {}},
      {"set 2", 20.5f, {}, {}, {}},
      {"set 2 later", 24.0f, {}, {}, {}},
      {"three cylinders, one casting none",
       -1,
       {MakeSphere({0, -20, 0}, 20, {}, {}, 1)},
       {pillar, MakeCylinder({40, 0, -40}, 25, -110, 20, {}, {}, 0),
        MakeCylinder({0, 0, 40}, 15, -60, 0, {}, {}, 1)},
       {0, -50, 0}},
      {"light inside a cylinder's circle",
       -1,
       {},
       {pillar, MakeCylinder({0, 0, 0}, 30, -40, -10, {}, {}, 1)},
       {5, -20, 5}},
      {"light inside a casting sphere",
       -1,
       {MakeSphere({0, -20, 0}, 50, {}, {}, 1), MakeSphere({60, -20, 0}, 10, {}, {}, 1)},
       {pillar},
       {0, -30, 0}},
      {"five cylinders",
       -1,
       {},
       {pillar, MakeCylinder({40, 0, -40}, 25, -110, 20, {}, {}, 1),
        MakeCylinder({-40, 0, 40}, 25, -110, 20, {}, {}, 1),
        MakeCylinder({40, 0, 40}, 25, -110, 20, {}, {}, 1),
        MakeCylinder({0, 0, 0}, 10, -30, 0, {}, {}, 1)},
       {0, -60, 90}},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    SceneMachine m;
    // Distinct charges, so that a test counted once too often or too seldom
    // shows in the total.
    WorkCosts& w = m.intro.costs;
    w.shadow_sphere = 1;
    w.shadow_sphere_root = 10;
    w.shadow_cylinder = 100;
    w.shadow_cylinder_roots = 1000;
    w.cylinder_setup = 10000;
    if (scene.set_clock >= 0) {
      LoadSceneSet(m.intro.raytrace, scene.set_clock);
      UpdateCameraPath(m.intro, scene.set_clock);
      PrepareObjects(m.intro.raytrace);
    } else {
      m.Build({}, {}, {0, -10, 150}, scene.light);
      RaytraceState& rt = m.intro.raytrace;
      int n = 1;
      for (const SceneObject& s : scene.spheres) rt.Object(n++) = s;
      rt.FirstCylinder = static_cast<int16_t>(n);
      for (const SceneObject& c : scene.cylinders) rt.Object(n++) = c;
      rt.LastObject = static_cast<int16_t>(n - 1);
      PrepareObjects(rt);
    }
    const TraceContext tc = MakeTraceContext(m.intro);
    const Vec3 light = m.intro.raytrace.Light.Position;
    int shadowed = 0, segments = 0;
    uint32_t seed = 12345;
    const auto next = [&seed](float range) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>((seed >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0) * range;
    };
    for (int k = 0; k < 4000; ++k) {
      const Vec3 q{next(150), next(80) - 40, next(150)};
      const Vec3 v = Subtract3(light, q);
      const double length = std::sqrt(LengthSquared3(v));
      const double dist = length - 0.01;
      const Vec3 dn{static_cast<float>(v.x / length), static_cast<float>(v.y / length),
                    static_cast<float>(v.z / length)};
      struct Form {
        Vec3 dir;
        double scale, limit;
      };
      for (const Form& f : {Form{v, 1.0 / dist, 1.0}, Form{dn, 1.0, dist}}) {
        const uint64_t before = m.intro.pc.cpu.Cycles();
        const bool reference = ShadowedAlongScalar(tc, f.dir, f.scale, dist, f.limit);
        const uint64_t reference_charge = m.intro.pc.cpu.Cycles() - before;
        const bool lanes = ShadowedAlong(tc, f.dir, f.scale, dist, f.limit);
        const uint64_t lanes_charge = m.intro.pc.cpu.Cycles() - before - reference_charge;
        ASSERT_EQ(lanes, reference) << "point " << q.x << ", " << q.y << ", " << q.z;
        ASSERT_EQ(lanes_charge, reference_charge) << "point " << q.x << ", " << q.y << ", " << q.z;
        shadowed += reference ? 1 : 0;
        ++segments;
      }
    }
    // Both answers occur, so the table tests the roots and not just the misses.
    EXPECT_GT(shadowed, 0);
    EXPECT_LT(shadowed, segments);
  }
}

// A segment straight down or up has no horizontal part: 1 / 0 for the
// cylinders, whose terms are then NaN and which can block nothing.
TEST(ShadowLanes, VerticalSegmentsAgreeWithTheReference) {
  SceneMachine m;
  m.Build({},
          {MakeCylinder({0, 0, 0}, 10, -50, 0, {}, {}, 1),
           MakeCylinder({0, 0, 30}, 5, -50, 0, {}, {}, 1)},
          {0, -10, 150}, {0, -100, 0});
  const TraceContext tc = MakeTraceContext(m.intro);
  for (const Vec3 dir : {Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 0}}) {
    const uint64_t before = m.intro.pc.cpu.Cycles();
    const bool reference = ShadowedAlongScalar(tc, dir, 1.0, 100.0, 100.0);
    const uint64_t reference_charge = m.intro.pc.cpu.Cycles() - before;
    EXPECT_EQ(ShadowedAlong(tc, dir, 1.0, 100.0, 100.0), reference);
    EXPECT_EQ(m.intro.pc.cpu.Cycles() - before - reference_charge, reference_charge);
  }
}

// The nearest-hit searches' terms for all cylinders or spheres at once must
// be the references' to the bit, NaN and infinities included: the three sets
// and a scene of five cylinders, rays in all directions (a vertical one
// divides by zero), from the camera and from points all over the scene.
TEST(HitTermLanes, AgreeWithTheReferencesBitForBit) {
  const auto same = [](const double* lanes, const double* reference, int count) {
    for (int i = 0; i < count; ++i) {
      if (std::bit_cast<uint64_t>(lanes[i]) != std::bit_cast<uint64_t>(reference[i])) return false;
    }
    return true;
  };
  for (const float clock : {2.0f, 13.5f, 20.5f, -1.0f}) {
    SCOPED_TRACE(clock);
    SceneMachine m;
    if (clock >= 0) {
      LoadSceneSet(m.intro.raytrace, clock);
      UpdateCameraPath(m.intro, clock);
      PrepareObjects(m.intro.raytrace);
    } else {
      m.Build({MakeSphere({0, 10000, 0}, 10000, {}), MakeSphere({0, -20, 0}, 20, {}),
               MakeSphere({50, -30, 10}, 15, {})},
              {MakeCylinder({-40, 0, -40}, 25, -110, 20, {}),
               MakeCylinder({40, 0, -40}, 25, -110, 20, {}),
               MakeCylinder({-40, 0, 40}, 25, -110, 20, {})},
              {10, -35, 120}, {0, -60, 90});
    }
    const TraceContext tc = MakeTraceContext(m.intro);
    const int spheres = m.intro.raytrace.FirstCylinder - 1;
    uint32_t seed = 777;
    const auto next = [&seed](float range) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>((seed >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0) * range;
    };
    for (int k = 0; k < 2000; ++k) {
      Vec3 d{next(1), next(1), next(1)};
      if (k == 0) d = {0, 1, 0};
      const Vec3 o{next(150), next(80) - 40, next(150)};
      const double inverse_a = 1.0 / (double{d.x} * d.x + double{d.z} * d.z);
      double b[kObjectCount], disc[kObjectCount], rb[kObjectCount], rdisc[kObjectCount];
      CylinderTermsAlong(tc.cylinders, d, inverse_a, b, disc);
      CylinderTermsAlongScalar(tc.cylinders, d, inverse_a, rb, rdisc);
      ASSERT_TRUE(same(b, rb, tc.cylinders.count) && same(disc, rdisc, tc.cylinders.count)) << k;
      CylinderTermsFrom(tc.cylinders, o, d, inverse_a, b, disc);
      CylinderTermsFromScalar(tc.cylinders, o, d, inverse_a, rb, rdisc);
      ASSERT_TRUE(same(b, rb, tc.cylinders.count) && same(disc, rdisc, tc.cylinders.count)) << k;
      SphereTermsFrom(tc.spheres, spheres, o, d, b, disc);
      SphereTermsFromScalar(tc.spheres, spheres, o, d, rb, rdisc);
      ASSERT_TRUE(same(b, rb, spheres) && same(disc, rdisc, spheres)) << k;
    }
  }
}

// Dividing a vector by its length two components at once gives Normalize3's
// singles to the bit, the zero vector's NaNs included.
TEST(HitTermLanes, DividedByMatchesNormalize3) {
  uint32_t seed = 99;
  const auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0) * range;
  };
  for (int k = 0; k < 5000; ++k) {
    const float range = k % 3 == 0 ? 1e-3f : k % 3 == 1 ? 1.0f : 1e4f;
    const Vec3 v = k == 0 ? Vec3{} : Vec3{next(range), next(range), next(range)};
    Vec3 expected = v;
    Normalize3(expected);
    const Vec3 got = DividedBy(v, std::sqrt(LengthSquared3(v)));
    ASSERT_EQ(std::bit_cast<uint32_t>(got.x), std::bit_cast<uint32_t>(expected.x)) << k;
    ASSERT_EQ(std::bit_cast<uint32_t>(got.y), std::bit_cast<uint32_t>(expected.y)) << k;
    ASSERT_EQ(std::bit_cast<uint32_t>(got.z), std::bit_cast<uint32_t>(expected.z)) << k;
  }
}

// A ray's fog samples made two at a time are the reference's to the bit, for
// every sample count, rays in all directions from points all over the scene
// and lights near and far (one straight above a sample: 1 / 0).
TEST(FogSampleLanes, AgreeWithTheReferenceBitForBit) {
  const auto bits = [](auto value) {
    if constexpr (sizeof(value) == 4) {
      return uint64_t{std::bit_cast<uint32_t>(value)};
    } else {
      return std::bit_cast<uint64_t>(value);
    }
  };
  uint32_t seed = 4242;
  const auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0) * range;
  };
  for (int k = 0; k < 3000; ++k) {
    const int32_t n = k % (kFogSamplesAtMost + 1);
    Vec3 o{next(150), next(80) - 40, next(150)};
    Vec3 d{next(1), next(1), next(1)};
    Vec3 light{next(300), next(100) - 50, next(300)};
    if (k == 1) o = {0, 0, 0}, d = {0, 0, -0.03f}, light = {0, -50, 1};  // above sample 1
    FogSamples lanes, reference;
    MakeFogSamples(o, d, light, n, lanes);
    MakeFogSamplesScalar(o, d, light, n, reference);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(::testing::Message() << "case " << k << ", sample " << i + 1);
      ASSERT_EQ(bits(lanes.x[i]), bits(reference.x[i]));
      ASSERT_EQ(bits(lanes.y[i]), bits(reference.y[i]));
      ASSERT_EQ(bits(lanes.z[i]), bits(reference.z[i]));
      ASSERT_EQ(bits(lanes.qy[i]), bits(reference.qy[i]));
      ASSERT_EQ(bits(lanes.d2[i]), bits(reference.d2[i]));
      ASSERT_EQ(bits(lanes.dist[i]), bits(reference.dist[i]));
      ASSERT_EQ(bits(lanes.inverse_a[i]), bits(reference.inverse_a[i]));
    }
  }
}

// A ray's fog with its samples made in lanes and tested inline is the
// sample-by-sample reference's to the bit, colour and charge: the three sets
// (set 2 with its ripple) and a scene of casting spheres and cylinders with
// the ripple on, rays in all directions from points all over the scene, of
// every length up to past the fog's range.
TEST(FogLanes, AgreeWithTheReferenceInColourAndCharge) {
  for (const float clock : {2.0f, 13.5f, 20.5f, 24.0f, -1.0f}) {
    SCOPED_TRACE(clock);
    SceneMachine m;
    // Distinct charges, so that a step counted once too often or too seldom
    // shows in the total; lit and shadowed samples each have bits of their own.
    WorkCosts& w = m.intro.costs;
    constexpr uint32_t kLit = 1u << 22, kShadowed = 1u << 27;
    w.fog_setup = 1;
    w.fog_sample = 3;
    w.fog_near = 10;
    w.fog_lit = kLit;
    w.fog_ripple = 100;
    w.fog_shadowed = kShadowed;
    w.shadow_sphere = 1000;
    w.shadow_sphere_root = 3000;
    w.shadow_cylinder = 10000;
    w.shadow_cylinder_roots = 30000;
    w.cylinder_setup = 100000;
    if (clock >= 0) {
      LoadSceneSet(m.intro.raytrace, clock);
      UpdateCameraPath(m.intro, clock);
      PrepareObjects(m.intro.raytrace);
    } else {
      m.Build({MakeSphere({0, -20, 0}, 20, {}, {}, 1), MakeSphere({60, -30, 10}, 15, {}, {}, 1)},
              {MakeCylinder({-40, 0, -40}, 25, -110, 20, {}, {}, 1),
               MakeCylinder({40, 0, -40}, 25, -110, 20, {}, {}, 0),
               MakeCylinder({0, 0, 60}, 10, -60, 0, {}, {}, 1)},
              {10, -35, 120}, {0, -60, 30}, true);
      m.intro.raytrace.FogRipple = 1;
    }
    const TraceContext tc = MakeTraceContext(m.intro);
    uint32_t seed = 31337;
    const auto next = [&seed](float range) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>((seed >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0) * range;
    };
    int shadowed = 0, lit = 0;
    for (int k = 0; k < 3000; ++k) {
      const Vec3 o{next(150), next(80) - 40, next(150)};
      const Vec3 d{next(1), next(1), next(1)};
      const float tmin = k % 4 == 0 ? kStartDistance : next(120) + 120;  // 0 .. 240
      const Vec3 start{next(1) + 1, next(1) + 1, next(1) + 1};
      Vec3 reference = start, lanes = start;
      const uint64_t before = m.intro.pc.cpu.Cycles();
      ApplyFogScalar(tc, o, d, tmin, reference);
      const uint64_t reference_charge = m.intro.pc.cpu.Cycles() - before;
      ApplyFog(tc, o, d, tmin, lanes);
      const uint64_t lanes_charge = m.intro.pc.cpu.Cycles() - before - reference_charge;
      SCOPED_TRACE(::testing::Message() << "case " << k);
      ASSERT_EQ(std::bit_cast<uint32_t>(lanes.x), std::bit_cast<uint32_t>(reference.x));
      ASSERT_EQ(std::bit_cast<uint32_t>(lanes.y), std::bit_cast<uint32_t>(reference.y));
      ASSERT_EQ(std::bit_cast<uint32_t>(lanes.z), std::bit_cast<uint32_t>(reference.z));
      ASSERT_EQ(lanes_charge, reference_charge);
      shadowed += static_cast<int>(reference_charge / kShadowed);
      lit += static_cast<int>(reference_charge % kShadowed / kLit);
    }
    // Both kinds of sample occur, so the table tests the shadows and the light.
    EXPECT_GT(shadowed, 0);
    EXPECT_GT(lit, 0);
  }
}

TEST(Fog, OffLeavesTheColour) {
  SceneMachine m;
  m.Build({}, {}, {0, -10, 0}, {0, -30, -100}, false);
  ExpectColour(Primary(m, {0, 0, 1}), 0, 0, 0);
}

}  // namespace
}  // namespace q2
