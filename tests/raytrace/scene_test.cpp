// Object sets, camera path, camera basis and the cached object terms.
#include <gtest/gtest.h>

#include <cmath>

#include "../support/test_machine.h"
#include "raytrace/camera_path.h"
#include "raytrace/scene_sets.h"

namespace q2 {
namespace {

// Checks the set-up that precedes ray casting: which objects the clock puts in the scene, where
// the camera and light stand, how the view axes point and which terms are cached per object. Tests
// that need state build a fresh machine, so nothing carries over between cases. The order of calls
// matters: LoadSceneSet fills the object array, UpdateCameraPath places camera and light, and
// PrepareObjects derives its terms from both. Vectors are compared component by component within
// an absolute tolerance.
void ExpectVec(const Vec3& v, double x, double y, double z, double tolerance = 1e-6) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

TEST(CameraPath, ClockZeroLooksDownTheZAxisInTheDark) {
  testing::TestMachine m;
  // The energy divides the ray weight, so it is set to a known value inside the limits 0.5 to 3
  // before the update.
  m.intro.display.ImageEnergy = 1.0f;
  UpdateCameraPath(m.intro, 0.0f);
  const RaytraceState& rt = m.intro.raytrace;
  ExpectVec(rt.CameraPosition, 0, -20, 100);
  ExpectVec(rt.Light.Position, 0, -20, -60);
  ExpectVec(rt.Basis.U, -1, 0, 0);
  ExpectVec(rt.Basis.V, 0, 1, 0);
  ExpectVec(rt.Basis.W, 0, 0, -1);
  EXPECT_FLOAT_EQ(rt.CameraZoom, 0.6f);
  EXPECT_EQ(rt.RayGain, 0.0f);
  EXPECT_EQ(rt.RayWeight, 0.0f);
  ExpectVec(rt.Light.Colour, 310, 220, 30);
}

// The update first limits ImageEnergy to 0.5 to 3, then divides the weight by the limited value to
// get the gain. With weight 0.25, an energy of 0.2 becomes 0.5 and gives gain 0.5, while 5 becomes
// 3 and gives 0.25 / 3.
TEST(CameraPath, BrightnessZoomAndExposure) {
  struct Case {
    float clock, energy_before;
    float zoom, weight, energy_after, gain;
  };
  const Case cases[] = {
      {0.5f, 1.0f, 0.6f, 0.25f, 1.0f, 0.25f},      // fading in
      {0.5f, 0.2f, 0.6f, 0.25f, 0.5f, 0.5f},       // energy raised to 0.5
      {0.5f, 5.0f, 0.6f, 0.25f, 3.0f, 0.25f / 3},  // energy lowered to 3
      {7.5f, 1.0f, 0.8f, 0.25f, 1.0f, 0.25f},      // fading out while the zoom grows
      {2.0f, 2.0f, 0.6f, 1.0f, 2.0f, 0.5f},        // full brightness, bright picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    // UpdateCameraPath writes ImageEnergy back, so a machine shared between cases would pass one
    // case's limited energy on to the next.
    testing::TestMachine m;
    m.intro.display.ImageEnergy = c.energy_before;
    UpdateCameraPath(m.intro, c.clock);
    EXPECT_NEAR(m.intro.raytrace.CameraZoom, c.zoom, 1e-6);
    EXPECT_NEAR(m.intro.raytrace.RayWeight, c.weight, 1e-6);
    EXPECT_FLOAT_EQ(m.intro.display.ImageEnergy, c.energy_after);
    EXPECT_NEAR(m.intro.raytrace.RayGain, c.gain, 1e-6);
  }
}

// Clocks outside the key range take the position of the nearest end key, so 250 gives the same
// camera and light as 100, and -3 the same as 0.
TEST(CameraPath, InterpolatesBetweenKeysAndHoldsBeyondTheEnds) {
  struct Case {
    float clock;
    Vec3 camera, light;
  };
  const Case cases[] = {
      {2.0f, {0, -20, 100}, {-25, -34, -35}},       // halfway from key 1 to key 2
      {3.2f, {-2.5f, -25, 97.5f}, {-55, -39, -5}},  // halfway from key 2 to key 3
      {100.0f, {0, -90, 0}, {0, -70, 0}},           // the last key
      {250.0f, {0, -90, 0}, {0, -70, 0}},           // past it: no extrapolation
      {-3.0f, {0, -20, 100}, {0, -20, -60}},        // before the first key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    testing::TestMachine m;
    m.intro.display.ImageEnergy = 1.0f;
    UpdateCameraPath(m.intro, c.clock);
    // Adjacent floats near 100 lie about 7.6e-6 apart, so the default tolerance of 1e-6 would
    // demand an exact result from the interpolation.
    ExpectVec(m.intro.raytrace.CameraPosition, c.camera.x, c.camera.y, c.camera.z, 1e-4);
    ExpectVec(m.intro.raytrace.Light.Position, c.light.x, c.light.y, c.light.z, 1e-4);
  }
}

// Two keys with the same time would leave a span of zero to interpolate over. The loop starts at 1
// because each key is compared with the one before it.
TEST(CameraPath, KeyTimesIncreaseStrictly) {
  for (int i = 1; i < kCameraKeyCount; ++i)
    EXPECT_LT(CameraKeys[i - 1].Time, CameraKeys[i].Time) << i;
}

// W is the unit vector from camera to target, and U x V = W holds in each case. With no direction
// to normalise, the camera on its target falls back to the level view. Looking along y, V takes
// the z axis, since the vertical gives no usable up direction there.
TEST(CameraBasis, DegenerateAndRolledViews) {
  struct Case {
    const char* name;
    Vec3 camera, target;
    double roll;
    Vec3 u, v, w;
  };
  // acos(0) is pi / 2, so this roll is 90 degrees: it takes U from (-1, 0, 0) to (0, -1, 0) and V
  // from (0, 1, 0) to (-1, 0, 0).
  const double half_turn = std::acos(0.0);
  const Case cases[] = {
      {"level", {0, -20, 100}, {0, -20, 0}, 0, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {"on its target", {5, 5, 5}, {5, 5, 5}, 0, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {"straight down", {0, -50, 0}, {0, 0, 0}, 0, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {"rolled a quarter turn",
       {0, 0, 10},
       {0, 0, 0},
       half_turn,
       {0, -1, 0},
       {-1, 0, 0},
       {0, 0, -1}},
      {"looking along x", {10, 0, 0}, {0, 0, 0}, 0, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CameraBasis b = BuildCameraBasis(c.camera, c.target, c.roll);
    ExpectVec(b.U, c.u.x, c.u.y, c.u.z);
    ExpectVec(b.V, c.v.x, c.v.y, c.v.z);
    ExpectVec(b.W, c.w.x, c.w.y, c.w.z);
  }
}

TEST(CameraBasis, IsOrthonormalForEveryKey) {
  for (const CameraKey& k : CameraKeys) {
    SCOPED_TRACE(k.Time);
    // The added 0.3 radians tests each key away from its stored roll, as the axes must stay
    // perpendicular and of unit length at other angles too.
    const CameraBasis b = BuildCameraBasis({k.CameraX, k.CameraY, k.CameraZ},
                                           {k.TargetX, k.TargetY, k.TargetZ}, k.Roll + 0.3);
    EXPECT_NEAR(Dot3(b.U, b.U), 1, 1e-6);
    EXPECT_NEAR(Dot3(b.V, b.V), 1, 1e-6);
    EXPECT_NEAR(Dot3(b.W, b.W), 1, 1e-6);
    EXPECT_NEAR(Dot3(b.U, b.V), 0, 1e-6);
    EXPECT_NEAR(Dot3(b.U, b.W), 0, 1e-6);
    EXPECT_NEAR(Dot3(b.V, b.W), 0, 1e-6);
  }
}

// The clock is truncated toward zero before the range check, so -0.5 counts as 0 and 1000.9 as
// 1000, while -1 and 1001 fall outside. Out-of-range clocks and NaN leave the loaded set
// untouched.
TEST(SceneSets, ClockSelectsTheSet) {
  struct Case {
    float clock;
    int set;  // -1: the previous set stays
  };
  const Case cases[] = {{0.0f, 0},     {9.99f, 0},   {10.0f, 1},         {19.99f, 1},
                        {20.0f, 2},    {1000.9f, 2}, {-0.5f, 0},         {-1.0f, -1},
                        {1001.0f, -1}, {1e12f, -1},  {std::nanf(""), -1}};
  // Object numbers start at 1. Set 0 has no cylinders, so its first cylinder is 3, one past its
  // last object; set 1 has only cylinders and starts them at 1.
  const int16_t last[] = {2, 2, 6}, first_cylinder[] = {3, 1, 3};
  const uint8_t ripple[] = {0, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    testing::TestMachine m;
    RaytraceState& rt = m.intro.raytrace;
    LoadSceneSet(m.intro.raytrace, 25.0f);
    rt.Object(1).CameraC = 123.0f;  // a cached value, to see whether the set is copied again
    LoadSceneSet(m.intro.raytrace, c.clock);
    // Clock 25 loaded set 2 beforehand, so that is the set a rejected clock must leave in place.
    const int set = c.set < 0 ? 2 : c.set;
    EXPECT_EQ(rt.LastObject, last[set]);
    EXPECT_EQ(rt.FirstCylinder, first_cylinder[set]);
    EXPECT_EQ(rt.FogRipple, ripple[set]);
    EXPECT_EQ(rt.Object(1).Radius, kSceneSets[set].Objects[0].Radius);
    // A load overwrites the whole object, so the marker 123 returns to 0 even when set 2 is chosen
    // again; it survives only when no copy takes place.
    EXPECT_EQ(rt.Object(1).CameraC, c.set < 0 ? 123.0f : 0.0f);
  }
}

TEST(SceneSets, HoldTheStoredScenes) {
  // Mirror ball on the ground, two rings, ball with four pillars.
  const SceneObject& ball = kSceneSets[0].Objects[1];
  EXPECT_EQ(ball.Kind, kSphere);
  ExpectVec(ball.Centre, 0, -20, 0);
  EXPECT_EQ(ball.Radius, 20.0f);
  ExpectVec(ball.Reflection, 1, 0.5, 0.5);
  EXPECT_EQ(ball.CastsShadow, 1);
  EXPECT_EQ(ball.Reflective, 1);
  for (int n = 0; n < 2; ++n) {
    const SceneObject& ring = kSceneSets[1].Objects[n];
    EXPECT_EQ(ring.Kind, kCylinder);
    EXPECT_EQ(ring.Radius, 40.0f);
    // The fields are floats and the expected values doubles; 0.45 rounds differently in the two
    // types, so the comparison needs its tolerance.
    ExpectVec(ring.Diffuse, 0.75, 0.45, 0.05);
  }
  EXPECT_EQ(kSceneSets[1].Objects[0].LowerY, -55.0f);
  EXPECT_EQ(kSceneSets[1].Objects[1].UpperY, -15.0f);
  const float pillar_x[] = {-40, 40, -40, 40}, pillar_z[] = {-40, -40, 40, 40};
  for (int n = 2; n < 6; ++n) {
    const SceneObject& pillar = kSceneSets[2].Objects[n];
    EXPECT_EQ(pillar.Kind, kCylinder);
    ExpectVec(pillar.Centre, pillar_x[n - 2], 0, pillar_z[n - 2]);
    EXPECT_EQ(pillar.LowerY, -110.0f);
    EXPECT_EQ(pillar.UpperY, 20.0f);
    EXPECT_EQ(pillar.Reflective, 1);
  }
  EXPECT_EQ(kSceneSets[2].Objects[0].Ambient.x, 0.46f);
  ExpectVec(kSceneSets[2].Objects[1].Reflection, 0.9, 0.9, 0.9);
  // The stored array counts from 0, so index LastObject is the first unused slot. A set with 6
  // objects has none and skips the inner loop.
  for (const SceneSet& set : kSceneSets) {
    for (int n = set.LastObject; n < 6; ++n) EXPECT_EQ(set.Objects[n].Radius, 0.0f);
  }
}

// Object 2 is the mirror ball, with centre (0, -20, 0) and radius 20. Offsets run from the centre
// to the camera or light.
TEST(PrepareObjects, SphereTermsOfSetZero) {
  testing::TestMachine m;
  LoadSceneSet(m.intro.raytrace, 0.0f);
  UpdateCameraPath(m.intro, 0.0f);  // camera (0, -20, 100), light (0, -20, -60)
  PrepareObjects(m.intro.raytrace);
  const SceneObject& s = m.intro.raytrace.Object(2);
  EXPECT_EQ(s.RadiusSquared, 400.0f);
  EXPECT_EQ(s.InverseRadius, 0.05f);
  ExpectVec(s.CameraOffset, 0, 0, 100);
  // C is the squared offset less the squared radius: 100 * 100 - 400 = 9600. The root is its
  // square root, and the distance to the surface is 100 - 20 = 80. The light terms follow the same
  // way from an offset of 60.
  EXPECT_EQ(s.CameraC, 9600.0f);
  EXPECT_NEAR(s.CameraRoot, 97.9796, 1e-4);
  EXPECT_EQ(s.CameraDistance, 80.0f);
  ExpectVec(s.LightOffset, 0, 0, -60);
  EXPECT_EQ(s.LightC, 3200.0f);
  EXPECT_NEAR(s.LightRoot, 56.5685, 1e-4);
  EXPECT_EQ(s.LightDistance, 40.0f);
}

TEST(PrepareObjects, CylinderTermsOfSetOne) {
  testing::TestMachine m;
  LoadSceneSet(m.intro.raytrace, 12.0f);
  UpdateCameraPath(m.intro, 12.0f);  // camera (0, -25, 140), light (0, 30, 0)
  PrepareObjects(m.intro.raytrace);
  const SceneObject& c = m.intro.raytrace.Object(1);  // r 40, y -55 .. -42
  // The camera is at y -25 and the light at y 30, yet both offsets have y 0: a cylinder's offset
  // and C use only x and z. Here C is 140 * 140 - 1600 = 18000.
  ExpectVec(c.CameraOffset, 0, 0, 140);
  EXPECT_EQ(c.CameraC, 18000.0f);
  EXPECT_NEAR(c.CameraRoot, std::sqrt(18000.0), 1e-3);
  EXPECT_NEAR(c.CameraDistance, std::sqrt(10289.0), 1e-4);  // (140 - 40)^2 + (-42 + 25)^2
  // The light on the axis, below the ring: negative c, gap (30 + 42)^2.
  ExpectVec(c.LightOffset, 0, 0, 0);
  EXPECT_EQ(c.LightC, -1600.0f);
  // The square root of a negative C is NaN, which compares unequal even to itself, so it has to be
  // tested with isnan.
  EXPECT_TRUE(std::isnan(c.LightRoot));
  // On the axis the radial gap is 0 - 40 = -40. Its square still counts, so the distance is
  // sqrt(1600 + 5184), about 82.4, and not just the vertical gap of 72.
  EXPECT_NEAR(c.LightDistance, std::sqrt(1600.0 + 72.0 * 72.0), 1e-4);
}

TEST(PrepareObjects, PointsInsideASphereGetNoRoot) {
  testing::TestMachine m;
  LoadSceneSet(m.intro.raytrace, 0.0f);
  RaytraceState& rt = m.intro.raytrace;
  // The camera is 5 from the centre of a ball of radius 20, so C is 25 - 400 = -375 and has no
  // real root.
  rt.CameraPosition = {0, -20, 5};    // inside the mirror ball
  rt.Light.Position = {0, -20, -60};  // outside it
  PrepareObjects(m.intro.raytrace);
  EXPECT_TRUE(std::isnan(rt.Object(2).CameraRoot));
  EXPECT_FALSE(std::isnan(rt.Object(2).LightRoot));
  rt.CameraPosition = {0, -20, 100};
  rt.Light.Position = {0, 5000, 0};  // inside the ground sphere
  // The second call must recompute the terms of the same objects, replacing the NaN left in the
  // ball's CameraRoot.
  PrepareObjects(m.intro.raytrace);
  EXPECT_FALSE(std::isnan(rt.Object(2).CameraRoot));
  EXPECT_TRUE(std::isnan(rt.Object(1).LightRoot));
  // A sphere's distance is signed, the offset length less the radius, so it is negative for a
  // point inside.
  EXPECT_LT(rt.Object(1).LightDistance, 0.0f);
}

TEST(PrepareObjects, LeavesObjectsAboveLastObjectAlone) {
  testing::TestMachine m;
  LoadSceneSet(m.intro.raytrace, 0.0f);
  RaytraceState& rt = m.intro.raytrace;
  // Set 0 ends at object 2, so object 3 is a spare slot. Its radius of 5 would give a
  // RadiusSquared of 25 if PrepareObjects went past LastObject.
  rt.Object(3).Radius = 5.0f;
  PrepareObjects(m.intro.raytrace);
  EXPECT_EQ(rt.Object(3).RadiusSquared, 0.0f);
  // Object 2 is the last one in use; its 20 * 20 = 400 shows that the loop includes LastObject
  // itself.
  EXPECT_EQ(rt.Object(2).RadiusSquared, 400.0f);
}

}  // namespace
}  // namespace q2
