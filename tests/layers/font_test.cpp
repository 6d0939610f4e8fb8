/*
 * Checks the font's tables, its coverage bytes, the generator that draws them and the greeting
 * names. CharMap turns a character into a glyph number, GlyphWidth and GlyphOffset find that
 * glyph's columns in kFontCoverage, and each column is 8 bytes, one per row. Some tests read the
 * built-in tables directly, while the generator tests run fontgen on a text description and check
 * its output or its error message.
 */
#include "state/font.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../../tools/fontgen/fontgen.h"
#include "layers/greeting_names.h"
#include "layers/text.h"

namespace q2 {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Glyphs lie end to end at 8 bytes a column, so each offset is the one before plus 8 times that
// glyph's width: glyph 1 begins at 24 and is 9 wide, so glyph 2 begins at 24 + 72 = 96. A changed
// width moves every later offset.
TEST(FontTest, GlyphLayoutMatchesTheTable) {
  const struct {
    int glyph, width, offset;
  } rows[] = {{0, 3, 0},     {1, 9, 24},     {2, 8, 96},    {3, 7, 160},    {4, 8, 216},
              {5, 8, 280},   {6, 8, 344},    {7, 9, 408},   {8, 8, 480},    {9, 4, 544},
              {10, 7, 576},  {11, 8, 632},   {12, 7, 696},  {13, 9, 752},   {14, 9, 824},
              {15, 9, 896},  {16, 8, 968},   {17, 9, 1032}, {18, 8, 1104},  {19, 8, 1168},
              {20, 8, 1232}, {21, 8, 1296},  {22, 8, 1360}, {23, 10, 1424}, {24, 8, 1504},
              {25, 8, 1568}, {26, 8, 1632},  {27, 9, 1696}, {28, 5, 1768},  {29, 8, 1808},
              {30, 9, 1872}, {31, 10, 1944}, {32, 9, 2024}, {33, 9, 2096},  {34, 9, 2168},
              {35, 9, 2240}, {36, 9, 2312},  {37, 5, 2384}, {38, 4, 2424},  {39, 4, 2456},
              {40, 5, 2488}, {41, 4, 2528},  {42, 4, 2560}};
  for (const auto& row : rows) {
    EXPECT_EQ(GlyphWidth[row.glyph], row.width) << "glyph " << row.glyph;
    EXPECT_EQ(GlyphOffset[row.glyph], row.offset) << "glyph " << row.glyph;
  }
}

TEST(FontTest, CharMapSendsBothCasesToOneGlyphAndEverythingElseToTheBlank) {
  const struct {
    char c;
    int glyph;
  } cases[] = {{'A', 1},  {'a', 1},  {'Q', 17}, {'q', 17}, {'Z', 26}, {'z', 26}, {'0', 27},
               {'1', 28}, {'9', 36}, {'.', 37}, {',', 38}, {':', 39}, {';', 40}, {'(', 41},
               {'<', 41}, {'[', 41}, {'{', 41}, {')', 42}, {'>', 42}, {']', 42}, {'}', 42},
               {' ', 0},  {'-', 0},  {'!', 0},  {'@', 0},  {'`', 0},  {'/', 0},  {'\0', 0}};
  for (const auto& c : cases)
    EXPECT_EQ(CharMap[static_cast<uint8_t>(c.c)], c.glyph) << "'" << c.c << "'";
  for (int code = 128; code < 256; ++code) EXPECT_EQ(CharMap[code], 0) << code;
}

TEST(FontTest, CoverageTakesOnlyTheTwentyFiveLevels) {
  std::set<int> levels;
  // Integer division rounds down: k = 1 gives 10, k = 12 gives 127 and k = 24 gives 255.
  for (int k = 0; k <= 24; ++k) levels.insert(k * 255 / 24);
  for (int i = 0; i < kFontBytes; ++i) ASSERT_TRUE(levels.count(kFontCoverage[i])) << "byte " << i;
}

// Capitals in rows 1..5, digits 0..5, Q, comma and semicolon down to row 7;
// column 0 blank except in the digit 1.
TEST(FontTest, InkStaysInsideEachGlyphsRowsAndColumns) {
  auto inked = [](int g, int column, int row) {
    // Bytes run down each column in turn: glyph 1, column 2, row 3 is byte 24 + 16 + 3 = 43.
    return kFontCoverage[GlyphOffset[g] + 8 * column + row] != 0;
  };
  for (int g = 0; g < kGlyphCount; ++g) {
    int first = 0, last = 7;
    if (g >= 1 && g <= 26) first = 1, last = g == 17 ? 7 : 5;
    if (g >= 27 && g <= 36) last = 5;
    bool any = false;
    for (int c = 0; c < GlyphWidth[g]; ++c) {
      for (int r = 0; r < 8; ++r) {
        if (!inked(g, c, r)) continue;
        any = true;
        EXPECT_TRUE(r >= first && r <= last) << "glyph " << g << " row " << r;
        EXPECT_TRUE(c > 0 || g == CharMap['1']) << "glyph " << g << " column 0";
      }
    }
    // The blank must have no ink and every other glyph some.
    EXPECT_EQ(any, g != 0) << "glyph " << g;
  }
  // The loop above only bounds the ink, and a font that stopped short of the bounds would pass it,
  // so these rows must be reached.
  const struct {
    char c;
    int row;
  } deep[] = {{'Q', 7}, {',', 7}, {';', 7}, {'0', 0}, {'A', 1}, {'A', 5}};
  for (const auto& d : deep) {
    const int g = CharMap[static_cast<uint8_t>(d.c)];
    bool any = false;
    for (int c = 0; c < GlyphWidth[g]; ++c) any |= inked(g, c, d.row);
    EXPECT_TRUE(any) << d.c << " reaches row " << d.row;
  }
  bool one_in_column_0 = false;
  for (int r = 0; r < 8; ++r) one_in_column_0 |= inked(CharMap['1'], 0, r);
  EXPECT_TRUE(one_in_column_0);
}

TEST(FontTest, CommittedFontSourceIsWhatTheGeneratorDraws) {
  const std::string description =
      ReadFile(std::string(Q2_SOURCE_DIR) + "/tools/fontgen/glyphs.txt");
  // ReadFile gives an empty string for a file it can't open, so this stops the test before the
  // generator is handed nothing.
  ASSERT_FALSE(description.empty());
  std::string source, error;
  ASSERT_TRUE(fontgen::GenerateFontSource(description, source, error)) << error;
  EXPECT_EQ(source, ReadFile(std::string(Q2_SOURCE_DIR) + "/src/state/font_data.cpp"))
      << "run: cmake --build build --target fontgen_update";
}

TEST(FontGeneratorTest, RejectsBrokenDescriptions) {
  const std::string description =
      ReadFile(std::string(Q2_SOURCE_DIR) + "/tools/fontgen/glyphs.txt");
  // The last two cases splice a bad glyph 0 onto the real font from glyph 1 on, so the glyph count
  // is right and the error has to come from glyph 0. The space in "glyph 1 " keeps the search from
  // matching glyph 10.
  const struct {
    std::string text, message;
  } cases[] = {
      {"line 1 1 2 2\n", "before the first glyph"},
      {"glyph 0 width 3\nglyph 2 width 9\n", "in order"},
      {"glyph 0 width 3\ncurve 1 2\n", "unknown statement"},
      {"glyph 0 width 3\nline 1 1 2\n", "two or more"},
      {"glyph 0 width 3\nline 1 1 x 2\n", "not a number"},
      {"glyph 0 width 3\n", "expected 43 glyphs"},
      // The real font with the blank glyph inked in column 0, or made wider.
      {"glyph 0 width 3\nbox 0 3 1 4\n" + description.substr(description.find("glyph 1 ")),
       "ink in column 0"},
      {"glyph 0 width 4\n" + description.substr(description.find("glyph 1 ")), "width 4"},
  };
  for (const auto& c : cases) {
    std::string source, error;
    EXPECT_FALSE(fontgen::GenerateFontSource(c.text, source, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(GreetingNamesTest, SixtyFourDistinctDrawableNames) {
  std::set<std::string_view> seen;
  for (const std::string_view name : GreetingNames) {
    EXPECT_TRUE(IsGreetingText(name)) << name;
    EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
    for (const char c : name) {
      // Space and dash have glyph 0 and draw as blanks; for another character, glyph 0 would mean
      // the font can't draw it.
      if (c != ' ' && c != '-') {
        EXPECT_NE(CharMap[static_cast<uint8_t>(c)], 0) << name;
      }
    }
  }
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_FALSE(IsGreetingText(""));
  EXPECT_FALSE(IsGreetingText("sixteen letters!"));
  EXPECT_FALSE(IsGreetingText("Capital"));
}

}  // namespace
}  // namespace q2
