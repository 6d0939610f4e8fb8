// Stills of the three object sets: every pixel traced once, compared with the
// stored pictures. Channel values 0..113 are shown as 4 x value, capped at
// 255 (traced colour 1.0 at gain 1 is 252).
#include "../support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "raytrace/camera_path.h"
#include "raytrace/ray_budget.h"
#include "raytrace/scene_sets.h"
#include "raytrace_machine.h"

namespace q2 {
namespace {

host::Image RayBufferImage(testing::RaytraceMachine& m) {
  host::Image image;
  image.width = 160;
  image.height = 100;
  image.channels = 3;
  image.pixels.resize(160 * 100 * 3);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) {
      for (int c = 0; c < 3; ++c) {
        image.pixels[3 * (160 * y + x) + c] =
            static_cast<uint8_t>(std::min(255, 4 * m.Ray(x, y)[1 + c]));
      }
    }
  }
  return image;
}

TEST(GoldenPictures, OneStillPerObjectSet) {
  struct Case {
    float clock;
    const char* file;
  };
  const Case cases[] = {
      {2.0f, "raytrace/set0_mirror_ball.png"},
      {13.5f, "raytrace/set1_rings.png"},
      {20.5f, "raytrace/set2_pillars_fog.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing::RaytraceMachine m;
    m.intro.display.ImageEnergy = 1.0f;
    LoadSceneSet(m.intro.raytrace, c.clock);
    UpdateCameraPath(m.intro, c.clock);
    ASSERT_GT(m.intro.raytrace.RayGain, 0.5f);
    TraceEveryPixel(m.intro);
    EXPECT_TRUE(q2::testing::MatchesGolden(RayBufferImage(m), c.file, 4));
  }
}

}  // namespace
}  // namespace q2
