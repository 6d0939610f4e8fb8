#include "layers/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layers/greeting_names.h"
#include "layers_fixture.h"
#include "state/font.h"

namespace q2 {
namespace {

using TextTest = testing::LayersTest;

std::vector<uint8_t> Snapshot(const uint8_t* block) {
  return {block, block + 65536};
}

// v + a - (v + 1) a div 256, worked out by hand per row.
TEST_F(TextTest, CoverageBlendsTowardsWhiteWithoutOverflow) {
  const struct {
    uint8_t background, coverage, expected;
  } cases[] = {
      {0, 63, 63},     // on black: exactly the coverage
      {128, 63, 160},  // 191 - 8127 div 256 = 191 - 31
      {255, 63, 255},  // white stays white
      {200, 10, 203},  // 210 - 2010 div 256 = 210 - 7
      {254, 63, 255},  // 317 - 16065 div 256 = 317 - 62, modulo 256
      {100, 0, 100},   // no coverage: untouched
  };
  const int g = CharMap['i'];
  for (const auto& c : cases) {
    intro().layers.FontBitmap.fill(0);
    intro().layers.FontBitmap[GlyphOffset[g] + 8 * 1 + 3] = c.coverage;  // column 1, row 3
    const uint32_t background = 0x00000000u | uint32_t{c.background} << 8 |
                                uint32_t{c.background} << 16 | uint32_t{c.background} << 24;
    FillDwords(frame(), 0x4000, background | 0x5Au);  // byte 0 is never touched
    DrawText(intro(), 20, 30, "i");
    const uint32_t e = c.expected;
    EXPECT_EQ(Pixel(21, 33), 0x5Au | e << 8 | e << 16 | e << 24)
        << "background " << int{c.background} << " coverage " << int{c.coverage};
    EXPECT_EQ(Pixel(20, 33), background | 0x5Au);
  }
}

TEST_F(TextTest, WidthSumsGlyphWidthsLessTheSharedColumn) {
  const struct {
    std::string text;
    int width;
  } cases[] = {
      {"", 0},
      {" ", 2},
      {"-", 2},
      {"!", 2},
      {"paused", 43},  // 7 + 8 + 7 + 7 + 7 + 7
      {"PAUSED", 43},
      {"1", 4},
      {"w", 9},
      {"k y v", 25},                           // 7 + 2 + 7 + 2 + 7
      {"q u e l l o r b i n a d e   2", 126},  // 96 for the 14 glyphs, 30 for the 15 blanks
      {"12.50", 4 + 7 + 4 + 8 + 8},
      {"(x)", 3 + 7 + 3},
  };
  for (const auto& c : cases) EXPECT_EQ(TextWidth(c.text), c.width) << '"' << c.text << '"';
}

TEST_F(TextTest, EmptyAndBlankTextsDrawNothing) {
  FillDwords(frame(), 0x4000, 0x10203000);
  const auto before = Snapshot(frame());
  for (const char* text : {"", " ", "-", "   -  !?"}) {
    DrawText(intro(), 40, 40, text);
    EXPECT_EQ(Snapshot(frame()), before) << '"' << text << '"';
  }
}

TEST_F(TextTest, CaseDoesNotChangeTheGlyphsAndAHyphenIsAGap) {
  const struct {
    const char *a, *b;
  } pairs[] = {
      {"paused", "PAUSED"}, {"Quellorbinade", "qUELLORBINADE"}, {"a-b", "a b"}, {"x!y", "x y"}};
  for (const auto& pair : pairs) {
    FillDwords(frame(), 0x4000, 0);
    DrawText(intro(), 10, 20, pair.a);
    const auto first = Snapshot(frame());
    FillDwords(frame(), 0x4000, 0);
    DrawText(intro(), 10, 20, pair.b);
    EXPECT_EQ(first, Snapshot(frame())) << pair.a << " / " << pair.b;
  }
}

// C's last column and the 1's column 0 fall on the same FrameBuffer column,
// which receives both blends in turn.
TEST_F(TextTest, NeighbouringGlyphsBothBlendIntoTheSharedColumn) {
  auto& font = intro().layers.FontBitmap;
  font.fill(0);
  const int c = CharMap['C'], one = CharMap['1'];
  for (int r = 0; r < 8; ++r) {
    font[GlyphOffset[c] + 8 * (GlyphWidth[c] - 1) + r] = 40;
    font[GlyphOffset[one] + r] = 30;
  }
  DrawText(intro(), 10, 20, "C1");
  const int shared = 10 + GlyphWidth[c] - 1;
  for (int r = 0; r < 8; ++r)
    EXPECT_EQ(Red(shared, 20 + r), 66) << r;  // 40, then 70 - 41 * 30 div 256
  EXPECT_EQ(Red(shared - 1, 20), 0);
  EXPECT_EQ(Red(shared + 1, 20), 0);
}

TEST_F(TextTest, CentredTextStartsHalfItsWidthLeft) {
  const struct {
    const char* text;
    int16_t centre, start;
  } cases[] = {{"paused", 80, 59}, {"k y v", 80, 68}, {"1", 10, 8}, {"", 5, 5}};
  for (const auto& c : cases) {
    FillDwords(frame(), 0x4000, 0);
    DrawText(intro(), c.start, 46, c.text);
    const auto expected = Snapshot(frame());
    FillDwords(frame(), 0x4000, 0);
    DrawTextCentred(intro(), c.centre, 46, c.text);
    EXPECT_EQ(Snapshot(frame()), expected) << c.text;
  }
}

// Nothing is clipped: a column right of 159 lands at the start of the next
// row, and every offset wraps inside the 64 KiB block.
TEST_F(TextTest, ColumnsPastTheEdgeWrapIntoTheNextRow) {
  const auto& font = intro().layers.FontBitmap;
  const int g = CharMap['W'];
  DrawText(intro(), 155, 30, "W");
  for (int j = 0; j < GlyphWidth[g]; ++j) {
    const int x = 155 + j, wrapped_x = x % 160, row_shift = x / 160;
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(Red(wrapped_x, 30 + r + row_shift), font[GlyphOffset[g] + 8 * j + r])
          << "column " << j << " row " << r;
    }
  }
}

TEST_F(TextTest, NothingIsWrittenOutsideTheFrameBufferBlock) {
  Intro& in = intro();
  FillDwords(in.blocks.RayBuffer, 0x4000, 0x11111111);
  FillDwords(in.blocks.GlowMaps, 0x4000, 0x22222222);
  const auto ray = Snapshot(in.blocks.RayBuffer);
  const auto glow = Snapshot(in.blocks.GlowMaps);
  const struct {
    int16_t x, y;
  } places[] = {{-32768, -32768}, {32767, 32767}, {-5, -3}, {155, 97},
                {159, 99},        {0, 102},       {-1, 0},  {12345, -9876}};
  for (const auto& p : places) {
    DrawText(in, p.x, p.y, "wm;q,0123456789");
    DrawTextCentred(in, p.x, p.y, "qwerty");
  }
  EXPECT_EQ(Snapshot(in.blocks.RayBuffer), ray);
  EXPECT_EQ(Snapshot(in.blocks.GlowMaps), glow);
  // Byte 0 of every FrameBuffer word stays 0.
  for (uint32_t offset = 0; offset < 65536; offset += 4) ASSERT_EQ(frame()[offset], 0) << offset;
}

// Text at the bottom edge runs into the never-shown bytes past the image.
TEST_F(TextTest, RowsBelowThePictureLandInTheHiddenBytes) {
  DrawText(intro(), 10, 99, "q");  // rows 99..106; 100 onwards are offsets 64,000 and up
  const auto& font = intro().layers.FontBitmap;
  const int g = CharMap['q'];
  bool hidden_ink = false;
  for (int j = 0; j < GlyphWidth[g]; ++j) {
    for (int r = 1; r < 8; ++r) {
      const uint32_t offset = (640u * (99 + r) + 4u * (10 + j) + 1) % 65536;
      EXPECT_EQ(frame()[offset], font[GlyphOffset[g] + 8 * j + r]) << j << ", " << r;
      hidden_ink |= offset >= 64000 && font[GlyphOffset[g] + 8 * j + r] != 0;
    }
  }
  EXPECT_TRUE(hidden_ink);
}

// A greeting is centred on a column from 30 to 129 at a row from 10 to 81;
// every name's ink must stay in the columns 0..159 of its own eight rows
// there, since a column past 159 would show at the start of the next row.
TEST_F(TextTest, EveryGreetingFitsTheRowAtBothEndsOfItsRange) {
  for (const std::string_view name : GreetingNames) {
    EXPECT_LE(TextWidth(name), kGreetingMaxWidth) << name;
    for (const int16_t x : {int16_t{30}, int16_t{129}}) {
      FillDwords(frame(), 0x4000, 0);
      DrawTextCentred(intro(), x, 10, name);
      int left = 160, right = -1;
      for (uint32_t offset = 0; offset < 64000; offset += 4) {
        if ((LoadPixel(frame(), offset) & 0xFFFFFF00u) == 0) continue;
        const int row = static_cast<int>(offset / 640), column = static_cast<int>(offset % 640 / 4);
        EXPECT_TRUE(row >= 10 && row < 18) << name << " at " << x << ": ink in row " << row;
        left = std::min(left, column);
        right = std::max(right, column);
      }
      EXPECT_LE(right - left, TextWidth(name)) << name << " at " << x << " wraps";
    }
  }
}

}  // namespace
}  // namespace q2
