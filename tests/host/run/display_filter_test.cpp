#include "host/run/display_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr int kW = pc::Picture::kWidth, kH = pc::Picture::kHeight;

struct Filter : ::testing::Test {
  std::unique_ptr<pc::Picture> picture = std::make_unique<pc::Picture>();
  host::DisplayFilter filter;
  std::vector<uint8_t> out;
  int width = 0;

  void Set(int x, int line, Rgb c) {
    std::copy(c.begin(), c.end(), picture->rgb.begin() + (static_cast<size_t>(line) * kW + x) * 3);
  }
  Rgb Source(int x, int line) const {
    const size_t i = (static_cast<size_t>(line) * kW + x) * 3;
    return {picture->rgb[i], picture->rgb[i + 1], picture->rgb[i + 2]};
  }
  void Run(host::Look look, int w, int h) {
    width = w;
    filter.Apply(*picture, look, w, h, out);
    ASSERT_EQ(out.size(), static_cast<size_t>(w) * h * 3);
  }
  Rgb Out(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {out[i], out[i + 1], out[i + 2]};
  }
  void FillPattern() {
    for (int line = 0; line < kH; ++line)
      for (int x = 0; x < kW; ++x)
        Set(x, line,
            {static_cast<uint8_t>(x * 7 + line), static_cast<uint8_t>(line * 3),
             static_cast<uint8_t>(x ^ line)});
  }
};

// The monitor model, in floating point: gamma 2.2 light, mean of a block's
// lines, beam profile 0.94 / 1.12 / 0.94 across each line's three rows.
double Light(uint8_t v) {
  return std::pow(v / 255.0, 2.2);
}
int Encode(double light) {
  return static_cast<int>(std::lround(std::pow(std::min(light, 1.0), 1 / 2.2) * 255));
}

TEST_F(Filter, RawRepeatsDotsAndLinesByNearestNeighbour) {
  FillPattern();
  const std::pair<int, int> sizes[] = {{320, 400},   {960, 1200}, {640, 480},
                                       {1600, 1200}, {160, 120},  {333, 250}};
  for (const auto& [w, h] : sizes) {
    Run(host::Look::kRaw, w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(Out(x, y), Source(x * kW / w, y * kH / h))
            << w << "x" << h << " at " << x << "," << y;
  }
}

TEST_F(Filter, SizesOutsideTheLimitsGiveNothing) {
  out.assign(10, 1);
  for (const auto& [w, h] :
       {std::pair{0, 480}, std::pair{640, 0}, std::pair{-4, 3}, std::pair{16385, 12288}}) {
    for (host::Look look : {host::Look::kRaw, host::Look::kCrt}) {
      filter.Apply(*picture, look, w, h, out);
      EXPECT_TRUE(out.empty()) << w << "x" << h;
    }
  }
}

TEST_F(Filter, CrtMixesTheThreeLinesOfABlockAndKeepsAFaintLineStructure) {
  // Red, green and blue lines as the fake-truecolour path draws them.
  const Rgb colours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int line = 0; line < kH; ++line)
    for (int x = 0; x < kW; ++x) Set(x, line, colours[line % 3]);
  Run(host::Look::kCrt, kW, 1200);
  const double mean = Light(255) / 3;
  const int edge = Encode(mean * 0.94), centre = Encode(mean * 1.12);
  for (int y = 0; y < 1197; ++y) {  // the last line (399) is a block of its own
    const int expected = y % 3 == 1 ? centre : edge;
    for (int x : {0, 1, 160, 319}) {
      const Rgb v = Out(x, y);
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(v[c], expected, 1) << "row " << y << " channel " << c;
    }
  }
  EXPECT_LT(centre - edge, 20) << "the line structure should stay faint";
  EXPECT_EQ(Out(5, 1198), (Rgb{255, 0, 0})) << "line 399 alone, centre row at full red";
}

// Equal lines in each block (the HiColor path): nothing crosses a block or a
// dot boundary.
TEST_F(Filter, CrtKeepsBlocksOfEqualLinesSharp) {
  auto colour = [](int x, int block) {
    return ((x + block) % 2) ? Rgb{250, 30, 90} : Rgb{10, 200, 20};
  };
  for (int line = 0; line < kH; ++line)
    for (int x = 0; x < kW; ++x) Set(x, line, colour(x, line / 3));
  Run(host::Look::kCrt, kW, 1200);
  for (int y = 0; y < 1200; ++y) {
    const double gain = y % 3 == 1 ? 1.12 : 0.94;
    for (int x = 0; x < kW; ++x) {
      const Rgb c = colour(x, y / 9);
      const Rgb v = Out(x, y);
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_NEAR(v[ch], Encode(Light(c[ch]) * gain), 1) << x << "," << y;
    }
  }
}

TEST_F(Filter, CrtScalesByAreaAveraging) {
  FillPattern();
  Run(host::Look::kCrt, kW, 1200);
  const std::vector<uint8_t> full = out;
  auto Full = [&](int x, int y, int c) {
    return int{full[(static_cast<size_t>(y) * kW + x) * 3 + c]};
  };

  // Five times as wide: each column repeated.
  Run(host::Look::kCrt, 1600, 1200);
  for (int y = 0; y < 1200; y += 7)
    for (int x = 0; x < 1600; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Out(x, y)[c], Full(x / 5, y, c)) << x << "," << y;

  // A third of the rows: each output row the mean of one scan line's rows.
  Run(host::Look::kCrt, kW, 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < kW; x += 13)
      for (int c = 0; c < 3; ++c) {
        const double mean =
            (Full(x, 3 * y, c) + Full(x, 3 * y + 1, c) + Full(x, 3 * y + 2, c)) / 3.0;
        ASSERT_NEAR(Out(x, y)[c], mean, 0.51) << x << "," << y;
      }

  // 1200 -> 480: output row y covers rows 2.5 y .. 2.5 y + 2.5.
  Run(host::Look::kCrt, 640, 480);
  for (int y = 0; y < 480; y += 3) {
    const int r = 5 * y / 2;
    for (int x = 0; x < 640; x += 11)
      for (int c = 0; c < 3; ++c) {
        const double mean =
            y % 2 == 0
                ? (Full(x / 2, r, c) + Full(x / 2, r + 1, c) + 0.5 * Full(x / 2, r + 2, c)) / 2.5
                : (0.5 * Full(x / 2, r, c) + Full(x / 2, r + 1, c) + Full(x / 2, r + 2, c)) / 2.5;
        ASSERT_NEAR(Out(x, y)[c], mean, 1.0) << x << "," << y;
      }
  }
}

TEST_F(Filter, CrtKeepsBlackBlackAndWhiteNearWhite) {
  Run(host::Look::kCrt, 640, 480);
  for (uint8_t b : out) ASSERT_EQ(b, 0);
  picture->rgb.fill(255);
  Run(host::Look::kCrt, 640, 480);
  for (uint8_t b : out) ASSERT_GE(b, 245);
}

TEST_F(Filter, OneOffFunctionMatchesTheReusableFilter) {
  FillPattern();
  Run(host::Look::kCrt, 800, 600);
  std::vector<uint8_t> once;
  host::ApplyFilter(*picture, host::Look::kCrt, 800, 600, once);
  EXPECT_EQ(once, out);
  // Reuse with another size recomputes the weights.
  Run(host::Look::kCrt, 1024, 768);
  host::ApplyFilter(*picture, host::Look::kCrt, 1024, 768, once);
  EXPECT_EQ(once, out);
}

// The gamma tables are the model's curve, rounded to nearest.
TEST(FilterGamma, TablesRoundTheCurve) {
  for (int v = 0; v < 256; ++v) {
    EXPECT_NEAR(host::LinearLight(static_cast<uint8_t>(v)), Light(static_cast<uint8_t>(v)) * 65535,
                0.5)
        << v;
  }
  for (int l = 0; l < 65536; ++l) {
    ASSERT_EQ(host::DisplayValue(static_cast<uint16_t>(l)), Encode(l / 65535.0)) << l;
  }
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037u;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211u;
  return h;
}

// The same bytes in every build and on every target: the filtered pattern
// at the capture size, at a size that averages unevenly, and raw.
TEST_F(Filter, FilteredFramesHaveTheirStoredDigests) {
  FillPattern();
  const struct {
    host::Look look;
    int width, height;
    uint64_t digest;
  } cases[] = {
      {host::Look::kCrt, 1600, 1200, 16011017872902305375u},
      {host::Look::kCrt, 1000, 750, 15954363277377670160u},
      {host::Look::kCrt, 333, 251, 13093744434278059695u},
      {host::Look::kRaw, 1600, 1200, 587636742992590885u},
      {host::Look::kRaw, 333, 251, 3327668453794820072u},
  };
  for (const auto& c : cases) {
    Run(c.look, c.width, c.height);
    EXPECT_EQ(Fnv1a(out), c.digest)
        << (c.look == host::Look::kCrt ? "crt " : "raw ") << c.width << "x" << c.height;
  }
}

}  // namespace
