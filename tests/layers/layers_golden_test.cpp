// Each layer drawn once into a black FrameBuffer through a fixed ramp,
// compared exactly with a stored picture (tests/data/layers).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "layers/greeting_names.h"
#include "layers/ground_plane.h"
#include "layers/text.h"
#include "layers/warp_layers.h"
#include "layers_fixture.h"
#include "support/golden.h"

namespace q2 {
namespace {

using LayersGoldenTest = testing::LayersTest;

// One fixture and one Intro serve the whole table, so every case has to leave nothing the next one
// depends on. The layers that take their colours from the ramp set their own first, which makes
// the order of the cases irrelevant. Text needs no ramp, because it blends towards white by glyph
// coverage.
TEST_F(LayersGoldenTest, EachLayerMatchesItsStoredPicture) {
  const struct {
    const char* file;
    std::function<void(Intro&)> draw;
  } cases[] = {
      {"layers/warp_plain.png",
       [](Intro& in) {
         SetRampLinear(in, 256, 128, 64);
         DrawWarpPlain(in, 40);
       }},
      {"layers/warp_shaded_a.png",
       [](Intro& in) {
         SetRampUpper(in, 512, 512, 512);
         DrawWarpShadedA(in, 40);
       }},
      {"layers/warp_shaded_b.png",
       [](Intro& in) {
         SetRampUpper(in, 512, 358, 0);
         DrawWarpShadedB(in, 100);
       }},
      {"layers/plasma.png",
       [](Intro& in) {
         SetRampLinear(in, 256, 200, 128);
         DrawPlasma(in, 77);
       }},
      {"layers/ground_plane_s0.png",
       [](Intro& in) {
         SetRampLinear(in, 256, 180, 100);
         DrawGroundPlane(in, 0);
       }},
      {"layers/ground_plane_rolled.png",  // roll 0.8: rows -2 .. 101 in use
       [](Intro& in) {
         SetRampLinear(in, 100, 180, 256);
         DrawGroundPlane(in, 121);
       }},
      {"layers/ground_plane_horizon.png",  // the look point wraps to the far end of the path
       [](Intro& in) {
         SetRampLinear(in, 256, 256, 128);
         DrawGroundPlane(in, 32759);
       }},
      {"layers/text.png",
       [](Intro& in) {
         // Glyphs are eight rows high, so a step of ten rows keeps the lines from blending into
         // each other.
         DrawTextCentred(in, 80, 2, "k y v");
         DrawTextCentred(in, 80, 12, "q u e l l o r b i n a d e   2");
         DrawTextCentred(in, 80, 22, "paused");
         DrawText(in, 2, 32, "0123456789 .,:;()");
         DrawText(in, 2, 42, std::string(GreetingNames[0]));
         DrawText(in, 2, 52, std::string(GreetingNames[63]));
         // The w advances nine columns, so the r starts at column 159 and the rest continues at
         // column 0 one row lower, in rows 63 to 70. The following line therefore starts at 74.
         DrawText(in, 150, 62, "wrap");  // runs on into the next row
         DrawText(in, 2, 74, "abcdefghijklm");
         DrawText(in, 2, 84, "nopqrstuvwxyz");
       }},
  };
  for (const auto& c : cases) {
    // 0x4000 dwords cover the full 64 KiB block. Layers add to what is there, so a remnant of the
    // previous case would change the picture.
    FillDwords(frame(), 0x4000, 0);
    c.draw(intro());
    EXPECT_TRUE(testing::MatchesGolden(Picture(), c.file));
  }
}

}  // namespace
}  // namespace q2
