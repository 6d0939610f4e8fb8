// Glow, flare sprites and their placement along the flare string.
#include "raytrace/lens_flares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raytrace/camera_path.h"
#include "raytrace/ray_budget.h"
#include "raytrace_machine.h"
#include "scene_fixture.h"
#include "state/numeric.h"

namespace q2 {
namespace {

using testing::MakeSphere;
using testing::RaytraceMachine;

// Taken before drawing, the copy is the background that the reference routines add to, so pixels
// already lit are accounted for.
std::vector<uint8_t> FrameCopy(RaytraceMachine& m) {
  return {m.intro.blocks.FrameBuffer, m.intro.blocks.FrameBuffer + kBlockSize};
}

// Clamping comes before scaling, so negative brightness gives 0 and anything above 1 gives 255.
// The fraction is dropped: 0.1 gives 25.
int Level(float c) {
  return Low8(Trunc(255.0 * Clamp01(c)));
}

// A sprite from the rule: every pixel (j, i) within the disc's rows, whose
// column lies within the half-width at quarter-distance |4i - y4|, gets
// map[m][|4i - y4|][|x4 - 4j|] x level / 256 added, saturating.
void ReferenceSprite(const Tables& tables, const uint8_t* maps, std::vector<uint8_t>& frame, int x4,
                     int y4, float r, float g, float b) {
  // A smaller disc needs all three channels under its limits, so one bright channel keeps the
  // larger one. Levels 38, 25, 51 choose disc 1, while 12, 12, 76 choose disc 0 because of the
  // blue.
  const int level[3] = {Level(r), Level(g), Level(b)};
  if (level[0] < 3 && level[1] < 3 && level[2] < 3) return;
  int m = (level[0] < 50 && level[1] < 40 && level[2] < 60) ? 1 : 0;
  if (level[0] < 20 && level[1] < 15 && level[2] < 25) m = 2;
  // Floor, not integer division, matters left of and above the image: -81 / 4 must give -21, which
  // is culled, and not -20, which is kept.
  const int px = static_cast<int>(std::floor(x4 / 4.0)),
            py = static_cast<int>(std::floor(y4 / 4.0));
  // The margin of 20 pixels exceeds the largest disc radius of 17, so culling never removes a
  // visible pixel.
  if (px < -20 || px > 180 || py < -20 || py > 120) return;
  const int radius = tables.DiscHalfWidths[m][0] / 4;
  for (int i = 0; i < 100; ++i) {
    if (std::abs(i - py) > radius) continue;
    const int dy4 = std::abs(4 * i - y4);
    const int half = tables.DiscHalfWidths[m][dy4] / 4;
    for (int j = 0; j < 160; ++j) {
      if (std::abs(j - px) > half) continue;
      // Each channel has its own 128 x 128 map, one after another. Both indices are distances in
      // quarter pixels, so the one stored quadrant serves all four.
      const int column = std::abs(x4 - 4 * j);
      for (int c = 0; c < 3; ++c) {
        uint8_t& byte = frame[640 * i + 4 * j + 1 + c];
        byte = static_cast<uint8_t>(
            std::min(255, byte + maps[16384 * c + 128 * dy4 + column] * level[c] / 256));
      }
    }
  }
}

// The glow from the rule: pixels closer than sqrt(258062) quarter pixels get
// the scaled profile at their whole-pixel distance.
void ReferenceGlow(const Tables& tables, std::vector<uint8_t>& frame, int x4, int y4, float r,
                   float g, float b) {
  const int level[3] = {Level(r), Level(g), Level(b)};
  if (level[0] < 3 && level[1] < 3 && level[2] < 3) return;
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 160; ++j) {
      // Distances are squared quarter pixels. From centre (320, 200), pixel (83, 54) is 12 and 16
      // away, so d2 is 400 and the profile index is 5. The limit keeps the index at 126 or less.
      const double d2 = std::pow(4.0 * j - x4, 2) + std::pow(4.0 * i - y4, 2);
      if (d2 >= 258062 || std::abs(4 * i - y4) >= 508) continue;
      const int p = static_cast<int>(std::sqrt(std::floor(d2 / 16)));
      for (int c = 0; c < 3; ++c) {
        uint8_t& byte = frame[640 * i + 4 * j + 1 + c];
        byte =
            static_cast<uint8_t>(std::min(255, byte + level[c] * tables.GlowProfiles[c][p] / 256));
      }
    }
  }
}

::testing::AssertionResult SameFrame(const std::vector<uint8_t>& expected, RaytraceMachine& m) {
  // Compares the whole block, including byte 0 of each pixel, so a stray write anywhere in it
  // fails. Byte 32321 is reported as pixel (80, 50), byte 1.
  for (uint32_t i = 0; i < kBlockSize; ++i) {
    if (expected[i] != m.intro.blocks.FrameBuffer[i]) {
      return ::testing::AssertionFailure()
             << "pixel (" << (i % 640) / 4 << ", " << i / 640 << ") byte " << i % 4 << ": "
             << int{m.intro.blocks.FrameBuffer[i]} << ", expected " << int{expected[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

// Positions are in quarter pixels on the 160 x 100 image, so (320, 200) is its centre.
struct SpriteCase {
  const char* name;
  int16_t x4, y4;
  float r, g, b;
  bool draws;
};

TEST(DrawFlareSprite, ShapesPositionsAndCulling) {
  const SpriteCase cases[] = {
      {"bright, centred", 320, 200, 1, 1, 1, true},
      {"bright, sub-pixel offsets", 322, 201, 1, 0.5f, 0.2f, true},
      {"disc 1", 101, 303, 0.15f, 0.1f, 0.2f, true},
      {"disc 2 at (0.05, 0.05, 0.05)", 203, 50, 0.05f, 0.05f, 0.05f, true},
      {"red too bright for disc 2", 203, 50, 0.19f, 0.01f, 0.01f, true},
      {"blue too bright for disc 1", 203, 50, 0.05f, 0.05f, 0.3f, true},
      {"below 3 in every channel", 320, 200, 0.01f, 0.01f, 0.01f, false},
      {"cut by the left edge", -60, 200, 1, 1, 1, true},
      {"x4 -80: kept but out of reach", -80, 200, 1, 1, 1, false},
      {"x4 -81: culled", -81, 200, 1, 1, 1, false},
      {"cut by the bottom right corner", 700, 420, 1, 1, 1, true},
      {"far off screen", 30000, 200, 1, 1, 1, false},
      {"negative brightness", 320, 200, -1, -1, -1, false},
  };
  for (const SpriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    RaytraceMachine m;
    std::vector<uint8_t> expected = FrameCopy(m);
    ReferenceSprite(m.intro.tables, m.intro.blocks.GlowMaps, expected, c.x4, c.y4, c.r, c.g, c.b);
    DrawFlareSprite(m.intro, c.x4, c.y4, c.r, c.g, c.b);
    EXPECT_TRUE(SameFrame(expected, m));
    // Two empty frames would also compare equal; this makes sure that each case draws, or stays
    // blank, as its row says.
    EXPECT_EQ(expected != std::vector<uint8_t>(kBlockSize, 0), c.draws);
  }
}

TEST(DrawFlareSprite, DiscRadiusFollowsBrightness) {
  struct Case {
    float level;
    int radius;
  };
  // The grey levels come to 255, 38 and 12, one for each disc size.
  const Case cases[] = {{1.0f, 17}, {0.15f, 10}, {0.05f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    RaytraceMachine m;
    DrawFlareSprite(m.intro, 320, 200, c.level, c.level, c.level);
    int top = 100, bottom = -1;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) {
        if (LoadPixel(m.intro.blocks.FrameBuffer, PixelOffset(x, y)) == 0) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        // The radius is an upper limit. A map value times level below 256 adds nothing, so the lit
        // pixels may stop short of the disc's edge.
        EXPECT_LE(std::abs(x - 80), c.radius);
      }
    }
    EXPECT_GE(top, 50 - c.radius);
    EXPECT_LE(bottom, 50 + c.radius);
    EXPECT_EQ(m.Frame(80, 50)[0], 0);  // byte 0 is never touched
  }
}

TEST(DrawFlareSprite, AddsSaturateAt255) {
  RaytraceMachine m;
  m.Frame(80, 50)[1] = 250;
  m.Frame(80, 50)[2] = 100;
  DrawFlareSprite(m.intro, 320, 200, 1, 0.1f, 0);
  EXPECT_EQ(m.Frame(80, 50)[1], 255);                   // 250 + 254
  // The integer division gives 24, so green ends at 124. Channels are added separately and the
  // saturated red does not carry into its neighbour.
  EXPECT_EQ(m.Frame(80, 50)[2], 100 + 255 * 25 / 256);  // map 255 at the centre
  EXPECT_EQ(m.Frame(80, 50)[3], 0);
}

TEST(DrawGlow, RadialProfileAroundTheCentre) {
  // The glow has no cull margin like the sprite's: a centre at (-100, -300) is still near enough
  // to light the top left corner, while at x4 = 2000 even the right edge is out of range.
  const SpriteCase cases[] = {
      {"centred", 320, 200, 0.8f, 0.6f, 0.4f, true},
      {"off the top left", -100, -300, 1, 1, 1, true},
      {"sub-pixel", 123, 77, 0.3f, 0.9f, 0.2f, true},
      {"too dim", 320, 200, 0.01f, 0.01f, 0.01f, false},
      {"far away", 2000, 200, 1, 1, 1, false},
  };
  for (const SpriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    RaytraceMachine m;
    m.Frame(80, 50)[1] = 200;  // saturates
    std::vector<uint8_t> expected = FrameCopy(m);
    ReferenceGlow(m.intro.tables, expected, c.x4, c.y4, c.r, c.g, c.b);
    DrawGlow(m.intro, c.x4, c.y4, c.r, c.g, c.b);
    EXPECT_TRUE(SameFrame(expected, m));
  }
}

TEST(ProjectToScreen, InvertsThePrimaryRay) {
  testing::SceneMachine m;
  for (const float clock : {0.0f, 3.7f, 14.5f, 22.3f}) {
    UpdateCameraPath(m.intro, clock);
    for (const auto& [x, y] : {std::pair{80.0, 50.0}, {10.0, 90.0}, {150.0, 5.0}}) {
      const Vec3 d = PrimaryRayDirection(m.intro.raytrace, x, y);
      const Vec3& o = m.intro.raytrace.CameraPosition;
      // The point lies 50 lengths from the camera against d. That distance must cancel in the
      // projection, leaving only the pixel the ray came from.
      const Vec3 point{o.x - 50 * d.x, o.y - 50 * d.y, o.z - 50 * d.z};
      const ScreenPoint s = ProjectToScreen(m.intro.raytrace, point);
      EXPECT_LT(s.cz, 0);
      // sx and sy run from -0.5 to 0.5 across the image, so adding a half and scaling by 160 or
      // 100 gives pixel coordinates.
      EXPECT_NEAR((s.sx + 0.5) * 160, x, 1e-3) << clock;
      EXPECT_NEAR((s.sy + 0.5) * 100, y, 1e-3) << clock;
    }
  }
}

TEST(QuarterPixel, KeepsTheLow16BitsAndCullsOverflow) {
  struct Case {
    double v;
    int16_t expected;
  };
  // In-range values are truncated toward zero and then wrapped, so 65836 becomes 300 and can land
  // on screen. Values too large to convert, and NaN, give -32768, far outside the sprite's
  // 20-pixel margin.
  const Case cases[] = {{319.9, 319},    {-80.5, -80},   {65536.0 + 300, 300},
                        {40000, -25536}, {1e12, -32768}, {std::nan(""), -32768},
                        {-1e30, -32768}};
  for (const Case& c : cases) EXPECT_EQ(QuarterPixel(c.v), c.expected) << c.v;
}

// A dark, empty scene with the clock-0 camera at (0, -20, 100) looking
// along -z, and the light where the case puts it.
struct FlareScene : RaytraceMachine {
  explicit FlareScene(Vec3 light, float gain = 0.5f) {
    UpdateCameraPath(intro, 0.0f);
    RaytraceState& rt = intro.raytrace;
    rt.Objects = {};
    // With LastObject at 0 nothing can hide the light. PrepareObjects runs after the object list
    // is set, and has to run again when a test adds an object.
    rt.LastObject = 0;
    rt.FirstCylinder = 1;
    rt.Light.Position = light;
    rt.RayGain = gain;
    intro.display.ImageEnergy = 1.0f;
    PrepareObjects(intro.raytrace);
  }
};

// The whole flare from the rule, drawn with the two primitives.
std::vector<uint8_t> ReferenceFlares(FlareScene& m, double& f) {
  const RaytraceState& rt = m.intro.raytrace;
  const ScreenPoint s = ProjectToScreen(m.intro.raytrace, rt.Light.Position);
  const Vec3 v = Subtract3(rt.Light.Position, rt.CameraPosition);
  const double d2 = Dot3(v, v);
  // Light colour times 40 over the squared distance, before the gain. The strength f below is
  // worked out from these unscaled values and brings in the gain by its own squared factor, so the
  // scaling has to come after it.
  double in[3] = {310 * 40 / d2, 220 * 40 / d2, 30 * 40 / d2};
  const double mm = in[0] * in[0] + in[1] * in[1] + in[2] * in[2];
  f = 0;
  if (std::fabs(s.sx) < 0.5 && std::fabs(s.sy) < 0.5) {
    // The 0.01 keeps the division finite when the light is dead centre, where f reaches ten times
    // the intensity's length at gain 0.5.
    f = std::sqrt(mm) / (s.sx * s.sx + 0.01 + s.sy * s.sy) * 0.1 * std::pow(2 * rt.RayGain, 2);
  }
  for (double& c : in) c *= rt.RayGain * 2;
  std::vector<uint8_t> frame = FrameCopy(m);
  const int x4 = Trunc((s.sx + 0.5) * 640), y4 = Trunc((s.sy + 0.5) * 400);
  // With the light off the image f is 0, so the glow's levels are 0 and it draws nothing; the
  // sprites do not depend on f.
  ReferenceGlow(m.intro.tables, frame, x4, y4, static_cast<float>(0.5 * in[0] * f),
                static_cast<float>(0.5 * in[1] * f), static_cast<float>(0.5 * in[2] * f));
  ReferenceSprite(m.intro.tables, m.intro.blocks.GlowMaps, frame, x4, y4, static_cast<float>(in[0]),
                  static_cast<float>(in[1]), static_cast<float>(in[2]));
  // Subsets in counting order; the sprites sit at these multiples of the
  // light's offset from the centre.
  const double ks[15] = {2.8,   0.7,   1.96,   0.3,   0.84,   0.21,   0.588,  -1.4,
                         -3.92, -0.98, -2.744, -0.42, -1.176, -0.294, -0.8232};
  const double weights[4][3] = {
      {0.036, 0.09, 0.14}, {0.036, 0.14, 0.09}, {0.14, 0.09, 0.036}, {0.28, 0.18, 0.072}};
  // Each multiple is the product of 2.8, 0.7, 0.3 and -1.4 for the bits set, and the colour
  // weights multiply the same way. Subset 5 has bits 0 and 2: k is 2.8 x 0.3 = 0.84 and the red
  // weight 0.036 x 0.14. Subsets with bit 3 have a negative k and sit across the centre from the
  // light.
  for (int subset = 1; subset < 16; ++subset) {
    double w[3] = {1, 1, 1};
    for (int bit = 0; bit < 4; ++bit) {
      if (subset & (1 << bit)) {
        for (int c = 0; c < 3; ++c) w[c] *= weights[bit][c];
      }
    }
    const double k = ks[subset - 1];
    // Far multiples can leave the 16-bit range and wrap, so the reference wraps them too before it
    // culls.
    ReferenceSprite(m.intro.tables, m.intro.blocks.GlowMaps, frame,
                    Low16Signed(Trunc((k * s.sx + 0.5) * 640)),
                    Low16Signed(Trunc((k * s.sy + 0.5) * 400)), static_cast<float>(in[0] * w[0]),
                    static_cast<float>(in[1] * w[1]), static_cast<float>(in[2] * w[2]));
  }
  return frame;
}

TEST(DrawLensFlares, LightStraightAhead) {
  FlareScene m({0, -20, 50});  // 50 in front: intensity = colour x 40 / 2500
  double f = 0;
  const std::vector<uint8_t> expected = ReferenceFlares(m, f);
  const double i[3] = {310 * 0.016, 220 * 0.016, 30 * 0.016};
  // Worked by hand as a check on the reference itself: the length is about 6.10, so f is about 61
  // and the image energy rises by 0.03 x 61.01 squared, about 111.7.
  const double straight = 10 * std::sqrt(i[0] * i[0] + i[1] * i[1] + i[2] * i[2]) * 1.0;
  EXPECT_NEAR(f, straight, 1e-4 * straight);
  DrawLensFlares(m.intro);
  EXPECT_TRUE(SameFrame(expected, m));
  EXPECT_NEAR(m.intro.display.ImageEnergy, 1.0 + 0.03 * straight * straight, 1e-3);
  EXPECT_EQ(m.Frame(80, 50)[1], 255);
}

TEST(DrawLensFlares, LightOnScreenOffCentreAndOffScreen) {
  struct Case {
    const char* name;
    Vec3 light;
    bool glow;
  };
  // World x runs opposite to screen x, so a light at x = -60 appears on the right. There sx is at
  // least 0.5, which removes glow and energy, but the sprite at k = 0.3 still falls on the image
  // at sx 0.216.
  const Case cases[] = {
      {"upper left of the image", {15, -30, 40}, true},
      {"right of the image", {-60, -20, 50}, false},  // sx 0.72: only the inner sprites land
      {"below the image", {0, 30, 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlareScene m(c.light);
    double f = 0;
    const std::vector<uint8_t> expected = ReferenceFlares(m, f);
    EXPECT_EQ(f > 0, c.glow);
    DrawLensFlares(m.intro);
    EXPECT_TRUE(SameFrame(expected, m));
    EXPECT_EQ(m.intro.display.ImageEnergy != 1.0f, c.glow);
    EXPECT_NE(expected, std::vector<uint8_t>(kBlockSize, 0));
  }
}

TEST(DrawLensFlares, NothingForAHiddenBehindOrFaintLight) {
  struct Case {
    const char* name;
    Vec3 light;
    float gain;
    bool blocker;
    // The default is the clock-0 camera position, so cases that leave it out keep the view the
    // scene was built with.
    Vec3 camera = {0, -20, 100};
  };
  const Case cases[] = {
      {"behind the camera", {0, -20, 150}, 0.5f, false},
      {"level with the camera", {30, -20, 100}, 0.5f, false},
      // Just in front: the screen positions leave the 32-bit range and are culled.
      {"almost beside the camera", {30, -20, -1e-30f}, 0.5f, false, {0, -20, 0}},
      {"hidden by a sphere", {0, -20, 0}, 0.5f, true},
      {"raytracer dark", {0, -20, 50}, 0.0001f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlareScene m(c.light, c.gain);
    m.intro.raytrace.CameraPosition = c.camera;
    if (c.blocker) {
      // The sphere takes slot 1, so LastObject becomes 1 and FirstCylinder moves to 2 to keep it
      // out of the cylinders. It stands at z 40, between the camera at 100 and the light at 0.
      m.intro.raytrace.Object(1) = MakeSphere({0, -20, 40}, 5, {}, {}, 1);
      m.intro.raytrace.LastObject = 1;
      m.intro.raytrace.FirstCylinder = 2;
      PrepareObjects(m.intro.raytrace);
    }
    DrawLensFlares(m.intro);
    EXPECT_EQ(FrameCopy(m), std::vector<uint8_t>(kBlockSize, 0));
    EXPECT_EQ(m.intro.display.ImageEnergy, 1.0f);
  }
}

}  // namespace
}  // namespace q2
