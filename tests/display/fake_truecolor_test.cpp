#include <gtest/gtest.h>

#include "display_fixture.h"

namespace q2::testing {
namespace {

struct FakeTruecolorTest : ::testing::Test {
  DisplayFixture f{DisplayPath::kFakeTruecolor};

  // The palette as the colour table lays it out, 6-bit components.
  static Rgb PaletteEntry(int e) {
    auto b = [](int v) { return static_cast<uint8_t>(v); };
    if (e <= 63) return {b(e), 0, 0};
    if (e <= 84) return {63, b(3 * (e - 63)), b(3 * (e - 63))};
    if (e <= 148) return {0, b(e - 85), 0};
    if (e <= 169) return {b(3 * (e - 148)), 63, b(3 * (e - 148))};
    if (e <= 233) return {0, 0, b(e - 170)};
    return {b(3 * (e - 233)), b(3 * (e - 233)), 63};
  }
  static Rgb Shown(int entry) {
    const Rgb p = PaletteEntry(entry);
    return {Widen(p[0], 63), Widen(p[1], 63), Widen(p[2], 63)};
  }
  // The three scan lines of FrameBuffer pixel (x, y), checked equal on both
  // of its screen columns.
  std::array<Rgb, 3> Lines(int x, int y) {
    std::array<Rgb, 3> lines{};
    for (int i = 0; i < 3; ++i) {
      lines[i] = f.Dot(2 * x, 48 + 3 * y + i);
      EXPECT_EQ(f.Dot(2 * x + 1, 48 + 3 * y + i), lines[i]) << "pixel " << x << "," << y;
    }
    return lines;
  }
};

TEST_F(FakeTruecolorTest, SetupLoadsThreeRampsTurningWhiteAndKeepsEntry255) {
  const auto bios_255 = [] {
    pc::Pc fresh;
    fresh.vga.LoadStandardMode(0x13);
    return fresh.vga.state.palette[255];
  }();
  const auto& palette = f.m.machine.vga.state.palette;
  for (int e = 0; e < 255; ++e) {
    const Rgb p = PaletteEntry(e);
    EXPECT_EQ(palette[e], (std::array<uint8_t, 3>{p[0], p[1], p[2]})) << "entry " << e;
  }
  EXPECT_EQ(palette[255], bios_255);
  EXPECT_EQ(f.intro.display.ImageWidth, 160);
  EXPECT_EQ(f.intro.display.ImageHeight, 100);
}

TEST_F(FakeTruecolorTest, EachPixelShowsRedGreenAndBlueLines) {
  const struct {
    Rgb colour;
    int red_entry, green_entry, blue_entry;
  } cases[] = {
      {{255, 0, 0}, 84, 85, 170},  // white top line, black green and blue lines
      {{116, 116, 116}, 62, 147, 232}, {{0, 0, 0}, 0, 85, 170},
      {{117, 1, 255}, 64, 87, 254},    {{10, 64, 160}, 11, 126, 244},
  };
  // Every position in a group of four columns, and the picture's edges.
  const std::pair<int, int> places[] = {{0, 0}, {1, 0}, {2, 50}, {3, 50}, {158, 99}, {159, 99}};
  for (const auto& c : cases) {
    for (const auto& [x, y] : places) {
      f.SetFrame(x, y, c.colour);
      f.Present();
      f.Scan();
      const auto lines = Lines(x, y);
      EXPECT_EQ(lines[0], Shown(c.red_entry)) << "red line of " << x << "," << y;
      EXPECT_EQ(lines[1], Shown(c.green_entry)) << "green line of " << x << "," << y;
      EXPECT_EQ(lines[2], Shown(c.blue_entry)) << "blue line of " << x << "," << y;
      f.SetFrame(x, y, {0, 0, 0});
    }
  }
}

// The whole screen from the rules: a pixel block per FrameBuffer pixel at
// scan lines 48 + 3y .. 50 + 3y, black above and below.
TEST_F(FakeTruecolorTest, WholeScreenShowsThePictureBetweenLines48And347) {
  DrawTestPattern(f);
  f.Present();
  f.Scan();
  const auto& map = f.intro.display.ChannelMap;
  for (int line = 0; line < 400; ++line) {
    for (int dx = 0; dx < 320; ++dx) {
      Rgb expected{0, 0, 0};
      if (line >= 48 && line < 348) {
        const int y = (line - 48) / 3, channel = (line - 48) % 3;
        expected = Shown(85 * channel + map[TestPatternPixel(dx / 2, y)[channel]]);
      }
      ASSERT_EQ(f.Dot(dx, line), expected) << dx << "," << line;
    }
  }
}

TEST_F(FakeTruecolorTest, PagesAlternateStartingWithTheSecond) {
  auto& vga = f.m.machine.vga;
  DrawTestPattern(f);
  const uint8_t expected_pages[] = {1, 0, 1, 0};
  for (size_t frame = 0; frame < std::size(expected_pages); ++frame) {
    f.Present();
    const uint8_t page = expected_pages[frame];
    EXPECT_EQ(f.intro.display.DisplayPage, page) << "frame " << frame;
    EXPECT_EQ(vga.CrtcValue(pc::Crtc::kStartAddressHigh), page * 0x80);
    EXPECT_EQ(vga.CrtcValue(pc::Crtc::kStartAddressLow), 0);
    if (frame == 0) {
      // The first frame went to 0x8000 only: page 0 is still clear.
      const auto& planes = f.m.machine.vram.Planes();
      for (int p = 0; p < 4; ++p) {
        for (int a = 0; a < 0x8000; ++a) ASSERT_EQ(planes[p][a], 0) << "plane " << p << " at " << a;
        EXPECT_NE(planes[p][0x8000 + 48 * 80], 0);
      }
    }
  }
}

}  // namespace
}  // namespace q2::testing
