// A fixed FrameBuffer picture through each display path, scanned out and
// filtered, compared with stored pictures.
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "display_fixture.h"
#include "host/run/display_filter.h"

namespace q2::testing {
namespace {

host::Image ToImage(const pc::Picture& p) {
  return host::Image{pc::Picture::kWidth, pc::Picture::kHeight, 3, {p.rgb.begin(), p.rgb.end()}};
}

// ApplyFilter gets the same w and h as the image, because the pixels are later read by those
// dimensions.
host::Image Filtered(const pc::Picture& p, host::Look look, int w, int h) {
  host::Image image{w, h, 3, {}};
  host::ApplyFilter(p, look, w, h, image.pixels);
  return image;
}

// Two images next to each other with a gap of black.
host::Image SideBySide(const host::Image& a, const host::Image& b) {
  constexpr int kGap = 16;
  host::Image out{a.width + kGap + b.width, a.height, 3, {}};
  // The zero fill is what makes the gap black, as the copies below leave its columns alone.
  out.pixels.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
  // Rows are counted by a alone, so b must be at least as tall, and both need three bytes per
  // pixel. Two images 640 wide give rows of 1296 pixels, with b starting at byte 656 x 3 = 1968.
  for (int y = 0; y < a.height; ++y) {
    std::copy_n(a.pixels.begin() + static_cast<ptrdiff_t>(y) * a.width * 3, a.width * 3,
                out.pixels.begin() + static_cast<ptrdiff_t>(y) * out.width * 3);
    std::copy_n(
        b.pixels.begin() + static_cast<ptrdiff_t>(y) * b.width * 3, b.width * 3,
        out.pixels.begin() + static_cast<ptrdiff_t>(y) * out.width * 3 + (a.width + kGap) * 3);
  }
  return out;
}

// The name becomes part of both the stored file names and the test name, so it must be unique and
// hold only letters, digits and underscores.
struct GoldenCase {
  const char* name;
  DisplayPath path;
  uint8_t dac_value;
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, TestPatternLooksAsStored) {
  const GoldenCase& c = GetParam();
  DisplayFixture f(c.path, c.dac_value);
  DrawTestPattern(f);
  // Present runs just once: it also folds the FrameBuffer halfway to the black RayBuffer, so a
  // second call would show the pattern at half its values.
  f.Present();
  f.Scan();
  const std::string base = std::string("display/") + c.name;
  EXPECT_TRUE(MatchesGolden(ToImage(*f.picture), base + "_scanout.png"));
  const host::Image raw = Filtered(*f.picture, host::Look::kRaw, 640, 480);
  const host::Image crt = Filtered(*f.picture, host::Look::kCrt, 640, 480);
  EXPECT_TRUE(MatchesGolden(raw, base + "_raw_640x480.png"));
  EXPECT_TRUE(MatchesGolden(crt, base + "_crt_640x480.png"));

  // Q2_DOC_IMAGES=<dir> writes the side-by-side pictures of both looks.
  if (const char* dir = std::getenv("Q2_DOC_IMAGES"); dir && *dir) {
    // The checks above do not end the test when they fail, so these pictures are written even
    // after a mismatch. An empty variable counts as unset.
    std::string error;
    const std::string path = std::string(dir) + "/display_looks_" + c.name + ".png";
    EXPECT_TRUE(host::WritePng(path, SideBySide(raw, crt), error)) << error;
  }
}

// The DAC value of the fake truecolour case has no effect, since the fixture passes it on only for
// the HiColor paths.
INSTANTIATE_TEST_SUITE_P(
    Paths, GoldenTest,
    ::testing::Values(GoldenCase{"fake_truecolor", DisplayPath::kFakeTruecolor, 0},
                      GoldenCase{"hicolor16", DisplayPath::kHiColor16, 0x80},
                      GoldenCase{"hicolor15", DisplayPath::kHiColor15, 0xA0},
                      // 5-5-5 words read as 5-6-5: the wrong colours
                      // the help text warns about.
                      GoldenCase{"hicolor15_dac80", DisplayPath::kHiColor15, 0x80}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace q2::testing
