#include "host/run/display_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "display/alloc_segment.h"
#include "display/frame_buffer.h"
#include "display/output.h"
#include "state/intro.h"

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

// The look computed the plain way, dot by dot: the crt blend at 320 x 1200,
// then area averaging, rows first, each output covering [o s / n, (o + 1) s / n)
// of its source with 16.16 weights (the rounding remainder to the largest).
struct AreaWeights {
  int first = 0;
  std::vector<uint32_t> weight;
};

std::vector<AreaWeights> Area(int s, int n) {
  std::vector<AreaWeights> out(static_cast<size_t>(n));
  for (int o = 0; o < n; ++o) {
    const int64_t a = int64_t{o} * s, b = a + s;  // in 1/n of a source pixel
    AreaWeights& t = out[static_cast<size_t>(o)];
    t.first = static_cast<int>(a / n);
    uint32_t total = 0;
    for (int64_t i = t.first; i * n < b; ++i) {
      const int64_t covered = std::min(b, (i + 1) * n) - std::max(a, i * n);
      t.weight.push_back(static_cast<uint32_t>(covered * 65536 / s));
      total += t.weight.back();
    }
    *std::max_element(t.weight.begin(), t.weight.end()) += 65536 - total;
  }
  return out;
}

std::vector<uint8_t> ReferenceLook(const pc::Picture& picture, host::Look look, int w, int h) {
  auto source = [&](int x, int line, int c) {
    return picture.rgb[(static_cast<size_t>(line) * kW + x) * 3 + c];
  };
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  if (look == host::Look::kRaw) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          out[(static_cast<size_t>(y) * w + x) * 3 + c] = source(
              static_cast<int>(int64_t{x} * kW / w), static_cast<int>(int64_t{y} * kH / h), c);
    return out;
  }
  const auto edge_gain = static_cast<uint64_t>(std::lround(0.94 * 65536));
  const auto centre_gain = static_cast<uint64_t>(std::lround(1.12 * 65536));
  std::vector<uint8_t> blended(static_cast<size_t>(kH) * 3 * kW * 3);
  for (int row = 0; row < 3 * kH; ++row) {
    const int first = row / 9 * 3, lines = std::min(3, kH - first);
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) {
        uint64_t sum = 0;
        for (int l = 0; l < lines; ++l) sum += host::LinearLight(source(x, first + l, c));
        const uint64_t light = sum / lines * (row % 3 == 1 ? centre_gain : edge_gain) >> 16;
        blended[(static_cast<size_t>(row) * kW + x) * 3 + c] =
            host::DisplayValue(static_cast<uint16_t>(std::min<uint64_t>(light, 65535)));
      }
  }
  const std::vector<AreaWeights> rows = Area(3 * kH, h), columns = Area(kW, w);
  std::vector<uint8_t> mixed(static_cast<size_t>(kW) * 3);
  for (int y = 0; y < h; ++y) {
    const AreaWeights& r = rows[static_cast<size_t>(y)];
    for (size_t b = 0; b < mixed.size(); ++b) {
      uint32_t sum = 32768;
      for (size_t i = 0; i < r.weight.size(); ++i)
        sum += r.weight[i] * blended[(r.first + i) * kW * 3 + b];
      mixed[b] = static_cast<uint8_t>(sum >> 16);
    }
    for (int x = 0; x < w; ++x) {
      const AreaWeights& col = columns[static_cast<size_t>(x)];
      for (int c = 0; c < 3; ++c) {
        uint32_t sum = 32768;
        for (size_t i = 0; i < col.weight.size(); ++i)
          sum += col.weight[i] * mixed[(col.first + i) * 3 + c];
        out[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(sum >> 16);
      }
    }
  }
  return out;
}

// A picture of seeded noise in which most dots repeat their left neighbour in
// all three lines of their block, as wide pixels and flat areas do, and some
// repeat it in all but one byte.
void FillRepeats(pc::Picture& picture) {
  std::mt19937 random(1234);
  for (int first = 0; first < kH; first += 3) {
    const int lines = std::min(3, kH - first);
    for (int x = 0; x < kW; ++x) {
      const uint32_t roll = random() % 8;
      for (int l = 0; l < lines; ++l)
        for (int c = 0; c < 3; ++c) {
          uint8_t& byte = picture.rgb[(static_cast<size_t>(first + l) * kW + x) * 3 + c];
          byte = x > 0 && roll < 6 ? (&byte)[-3] : static_cast<uint8_t>(random());
        }
      if (x > 0 && roll == 5) {
        const size_t line = first + random() % lines, c = random() % 3;
        picture.rgb[(line * kW + x) * 3 + c] ^= 1;
      }
    }
  }
}

// A left-to-right, top-to-bottom gradient in every channel: neighbouring
// dots differ by little, so mixes round near their halves.
void FillGradient(pc::Picture& picture) {
  for (int line = 0; line < kH; ++line)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c)
        picture.rgb[(static_cast<size_t>(line) * kW + x) * 3 + c] =
            static_cast<uint8_t>((x * (c + 1) * 255 / (kW - 1) + line * 255 / (kH - 1)) / (c + 2));
}

// A real screen: a fake-truecolour picture presented and scanned out.
void FillScanout(pc::Picture& picture) {
  pc::Pc machine;
  q2::Intro intro{machine};
  intro.blocks.RayBuffer = q2::AllocSegment(intro.pc);
  intro.blocks.FrameBuffer = q2::AllocSegment(intro.pc);
  q2::SetupFakeTruecolor(intro);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) {
      const uint32_t colour = uint32_t{static_cast<uint8_t>(x * 3)} << 8 |
                              uint32_t{static_cast<uint8_t>(y * 5 + x)} << 16 |
                              uint32_t{static_cast<uint8_t>(x ^ y)} << 24;
      q2::StorePixel(intro.blocks.FrameBuffer, q2::PixelOffset(x, y), colour);
      q2::StorePixel(intro.blocks.RayBuffer, q2::PixelOffset(x, y), colour | 0x40);
    }
  q2::PresentFakeTruecolor(intro);
  pc::Scanout(machine, picture);
}

// Every way a row is made (byte shuffles where the processor has them, the
// plain stores and mixes where it has not) against the plain computation.
TEST_F(Filter, EverySizeMatchesThePlainComputation) {
  const std::pair<int, int> sizes[] = {
      {1, 1},      {2, 1},     {1, 2},      {5, 3},       {6, 400},     {7, 5},
      {160, 120},  {256, 200}, {319, 401},  {320, 400},   {321, 1199},  {320, 1200},
      {333, 251},  {400, 300}, {640, 480},  {800, 600},   {1000, 750},  {1066, 800},
      {1067, 800}, {533, 400}, {1280, 960}, {1600, 1200}, {1920, 1440}, {1921, 1441},
      {8192, 1},   {1, 8192},  {8192, 3},   {16384, 2},   {3, 16384}};
  const struct {
    const char* name;
    void (*fill)(pc::Picture&);
  } pictures[] = {{"busy", nullptr},
                  {"repeats", FillRepeats},
                  {"gradient", FillGradient},
                  {"scanout", FillScanout}};
  std::vector<std::unique_ptr<pc::Picture>> filled;
  for (const auto& p : pictures) {
    filled.push_back(std::make_unique<pc::Picture>());
    if (p.fill) {
      p.fill(*filled.back());
    } else {
      std::swap(picture, filled.back());
      FillPattern();
      std::swap(picture, filled.back());
    }
  }
  // One filter of each kind throughout: its plan and blended lines change
  // with every call.
  host::DisplayFilter narrow{host::DisplayFilter::Shuffles::kNarrow};
  host::DisplayFilter plain{host::DisplayFilter::Shuffles::kNever};
  std::vector<uint8_t> narrow_out, plain_out;
  for (const auto& [w, h] : sizes)
    for (host::Look look : {host::Look::kCrt, host::Look::kRaw})
      for (size_t p = 0; p < filled.size(); ++p) {
        const std::vector<uint8_t> expected = ReferenceLook(*filled[p], look, w, h);
        filter.Apply(*filled[p], look, w, h, out);
        narrow.Apply(*filled[p], look, w, h, narrow_out);
        plain.Apply(*filled[p], look, w, h, plain_out);
        for (const auto& [path, got] :
             {std::pair{"fastest", &out}, std::pair{"16-byte shuffles", &narrow_out},
              std::pair{"without shuffles", &plain_out}}) {
          ASSERT_EQ(got->size(), expected.size());
          const auto [at, _] = std::mismatch(got->begin(), got->end(), expected.begin());
          const size_t i = static_cast<size_t>(at - got->begin());
          ASSERT_TRUE(at == got->end())
              << (look == host::Look::kCrt ? "crt " : "raw ") << w << "x" << h << " "
              << pictures[p].name << " " << path << ": first difference at dot " << i / 3 % w << ","
              << i / 3 / w << " channel " << i % 3 << ": " << int{*at} << " for "
              << int{expected[i]};
        }
      }
}

// At 320 x 1200 every output row is one blended row, and at 320 x 400 and
// 320 x 800 a mix of a block's two: every triple of bytes a block's three lines can
// hold, each a channel of some dot, blends alike on every path.
TEST_F(Filter, EveryThreeLineTripleBlendsAlikeOnEveryPath) {
  constexpr int kBlocks = kH / 3, kTriplesPerPicture = kBlocks * kW * 3;
  host::DisplayFilter plain{host::DisplayFilter::Shuffles::kNever};
  std::vector<uint8_t> plain_out;
  for (uint32_t first = 0; first < (1u << 24); first += kTriplesPerPicture) {
    for (int i = 0; i < kTriplesPerPicture; ++i) {
      const uint32_t triple = (first + static_cast<uint32_t>(i)) & 0xFFFFFFu;
      const size_t block = static_cast<size_t>(i / (kW * 3)),
                   byte = static_cast<size_t>(i % (kW * 3));
      for (size_t line = 0; line < 3; ++line)
        picture->rgb[(3 * block + line) * kW * 3 + byte] =
            static_cast<uint8_t>(triple >> (8 * line));
    }
    for (int height : {3 * kH, 2 * kH, kH}) {
      filter.Apply(*picture, host::Look::kCrt, kW, height, out);
      plain.Apply(*picture, host::Look::kCrt, kW, height, plain_out);
      const auto [at, _] = std::mismatch(out.begin(), out.end(), plain_out.begin());
      ASSERT_TRUE(at == out.end()) << "height " << height << ", triples from " << first
                                   << ": first difference at byte " << at - out.begin();
    }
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
