/*
 * Follows HiColor pixels from the FrameBuffer to the screen in two stages. WordAt reads the 16-bit
 * words that Present leaves in video memory, and Scan with Dot shows what the DAC makes of them.
 * The stages are tested apart because the word layout comes from the display path, while its
 * reading depends on the DAC command value, and the two can disagree.
 */
#include <gtest/gtest.h>

#include "display_fixture.h"

namespace q2::testing {
namespace {

uint16_t WordAt(const DisplayFixture& f, int x, int y) {
  const auto at = static_cast<uint16_t>(5120 + 320 * y + 2 * x);
  const auto& vram = f.m.machine.vram;
  return static_cast<uint16_t>(vram.CpuRead8(at) |
                               (vram.CpuRead8(static_cast<uint16_t>(at + 1)) << 8));
}

// Value 116 maps to level 179, so the 5-6-5 word holds 22, 44, 22 and the 5-5-5 word 22, 22, 22.
// Value 1 maps to level 6, which survives only in the 6-bit green field as 6 / 4 = 1.
TEST(HiColorTest, PixelWordsPackTheChannelLevels) {
  const struct {
    Rgb colour;
    uint16_t word16, word15;
  } cases[] = {
      {{255, 255, 255}, 0xFFFF, 0x7FFF}, {{255, 0, 0}, 0xF800, 0x7C00},
      {{0, 255, 0}, 0x07E0, 0x03E0},     {{0, 0, 255}, 0x001F, 0x001F},
      {{116, 116, 116}, 0xB596, 0x5AD6}, {{1, 1, 1}, 0x0020, 0x0000},
      {{0, 0, 0}, 0x0000, 0x0000},
  };
  for (DisplayPath path : {DisplayPath::kHiColor16, DisplayPath::kHiColor15}) {
    DisplayFixture f(path);
    for (const auto& c : cases) {
      const uint16_t expected = path == DisplayPath::kHiColor16 ? c.word16 : c.word15;
      // P and Q slots of a pair, and the picture's corners.
      for (const auto& [x, y] :
           {std::pair{0, 0}, std::pair{1, 0}, std::pair{158, 99}, std::pair{159, 99}}) {
        f.SetFrame(x, y, c.colour);
        f.Present();
        EXPECT_EQ(WordAt(f, x, y), expected)
            << (path == DisplayPath::kHiColor16 ? "16" : "15") << "-bit, pixel " << x << "," << y;
        // Present has only halved the colour, so it is cleared here to keep the other slot of the
        // pair black for the next position.
        f.SetFrame(x, y, {0, 0, 0});
      }
    }
  }
}

TEST(HiColorTest, SetupWritesTheDacValueAndShowsEachRowOnThreeLines) {
  for (uint8_t value : {0x80, 0xE0, 0xA0}) {
    DisplayFixture f(DisplayPath::kHiColor16, value);
    const auto& vga = f.m.machine.vga;
    EXPECT_EQ(vga.state.dac_command, value);
    // The register holds the number of scan lines per row minus one, so 2 means three lines.
    EXPECT_EQ(vga.CrtcValue(pc::Crtc::kMaxScanLine) & 0x1F, 2);
    EXPECT_EQ(vga.CrtcValue(pc::Crtc::kS3MemoryConfig), 0x0D);
    EXPECT_EQ(f.intro.display.ImageHeight, 100);
  }
}

// The fake truecolour path flips pages from its first frame, so three frames are enough to show
// any flip here.
TEST(HiColorTest, ThePageNeverChanges) {
  DisplayFixture f(DisplayPath::kHiColor16);
  DrawTestPattern(f);
  for (int frame = 0; frame < 3; ++frame) {
    f.Present();
    EXPECT_EQ(f.intro.display.DisplayPage, 0);
    EXPECT_EQ(f.m.machine.vga.CrtcValue(pc::Crtc::kStartAddressHigh), 0);
  }
}

// What the monitor shows for each option: the 15-bit words read as 5-6-5 by
// the default command value come out in wrong colours.
TEST(HiColorTest, ScreenColoursDependOnTheDacCommandValue) {
  struct Case {
    DisplayPath path;
    uint8_t dac_value;
    Rgb colour, shown;
  };
  // Blue occupies the same low five bits in both layouts, so it looks right under either reading;
  // red and green tell them apart.
  const Case cases[] = {
      {DisplayPath::kHiColor16, 0x80, {255, 0, 0}, {255, 0, 0}},
      {DisplayPath::kHiColor16, 0xE0, {0, 255, 0}, {0, 255, 0}},
      {DisplayPath::kHiColor16,
       0x80,
       {116, 116, 116},
       {Widen(22, 31), Widen(44, 63), Widen(22, 31)}},
      {DisplayPath::kHiColor15, 0xA0, {255, 0, 0}, {255, 0, 0}},
      {DisplayPath::kHiColor15, 0xC0, {0, 0, 255}, {0, 0, 255}},
      {DisplayPath::kHiColor15,
       0xA0,
       {116, 116, 116},
       {Widen(22, 31), Widen(22, 31), Widen(22, 31)}},
      // 0x7C00 as 5-6-5: red 15, green 32.
      {DisplayPath::kHiColor15, 0x80, {255, 0, 0}, {Widen(15, 31), Widen(32, 63), 0}},
  };
  for (const Case& c : cases) {
    DisplayFixture f(c.path, c.dac_value);
    f.SetFrame(21, 40, c.colour);
    f.Present();
    f.Scan();
    for (int line = 48 + 3 * 40; line < 48 + 3 * 41; ++line) {
      EXPECT_EQ(f.Dot(42, line), c.shown) << "dac " << int{c.dac_value} << " line " << line;
      EXPECT_EQ(f.Dot(43, line), c.shown) << "dac " << int{c.dac_value} << " line " << line;
    }
    EXPECT_EQ(f.Dot(42, 47), (Rgb{0, 0, 0}));
    EXPECT_EQ(f.Dot(42, 48 + 3 * 41), (Rgb{0, 0, 0}));
    EXPECT_EQ(f.Dot(44, 48 + 3 * 40), (Rgb{0, 0, 0}));
  }
}

}  // namespace
}  // namespace q2::testing
