/*
 * Draws boxes and text into a 32-bit ARGB buffer, row after row. Reset comes first, since a new
 * canvas is 0 by 0 and text outside the canvas is dropped. Label lays down its box, then its text;
 * Text passes dots to Blend, taking a character from the local table if it is there and from the
 * program's font otherwise. Text and TextWidth step by the same Advance, so the width measured
 * equals the width returned.
 */
#include "host/live/overlay_canvas.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "state/font.h"

namespace host {
namespace {

constexpr uint32_t kLabelBackground = Argb(0xC0, 0x10, 0x10, 0x10);
constexpr int kLabelMargin = 2;

// Characters the program's font lacks, five columns by eight rows ('#' set).
struct ExtraGlyph {
  char c;
  std::array<const char*, 8> rows;
};
constexpr std::array<ExtraGlyph, 9> kExtraGlyphs = {{
    {'-', {"     ", "     ", "     ", "#### ", "     ", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     ", "     "}},
    {'/', {"    #", "   # ", "   # ", "  #  ", " #   ", " #   ", "#    ", "     "}},
    {'%', {"##  #", "## # ", "   # ", "  #  ", " #   ", " # ##", "#  ##", "     "}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
    {'\'', {" #   ", " #   ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'!', {" #   ", " #   ", " #   ", " #   ", " #   ", "     ", " #   ", "     "}},
    {'?', {" ### ", "#   #", "    #", "  ## ", "  #  ", "     ", "  #  ", "     "}},
    {'=', {"     ", "     ", "#### ", "     ", "#### ", "     ", "     ", "     "}},
}};

const ExtraGlyph* Extra(char c) {
  for (const ExtraGlyph& g : kExtraGlyphs) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

// The rightmost set dot over all rows decides, so trailing blanks don't count but leading ones do:
// '-' reaches column 4 and advances 5, the apostrophe reaches column 2 and advances 3.
int ExtraWidth(const ExtraGlyph& g) {
  int width = 0;
  for (const char* row : g.rows) {
    for (int x = 0; row[x]; ++x) {
      if (row[x] == '#') width = std::max(width, x + 1);
    }
  }
  return width + 1;  // a blank column after it
}

// The advance of character c: the program's font shares a column between
// neighbours.
int Advance(char c) {
  if (const ExtraGlyph* g = Extra(c)) return ExtraWidth(*g);
  return q2::GlyphWidth[q2::CharMap[static_cast<uint8_t>(c)]] - 1;
}

}  // namespace

void OverlayCanvas::Reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.assign(size_t(width_) * height_, 0);
}

void OverlayCanvas::Fill(const ViewRect& r, uint32_t argb) {
  const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.width, width_);
  const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.height, height_);
  for (int y = y0; y < y1; ++y) {
    std::fill(pixels_.begin() + std::ptrdiff_t(y) * width_ + x0,
              pixels_.begin() + std::ptrdiff_t(y) * width_ + x1, argb);
  }
}

void OverlayCanvas::Blend(int x, int y, uint32_t rgb, uint8_t coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage == 0) return;
  uint32_t& p = pixels_[size_t(y) * width_ + x];
  const uint32_t a = p >> 24;
  // Alpha never drops: coverage 128 on a label's 192 leaves 192, full coverage makes it 255. The
  // colour is mixed by coverage alone: white over 0x10 at 128 gives (255 * 128 + 16 * 127) / 255 =
  // 135.
  uint32_t out = std::max<uint32_t>(a, coverage) << 24;
  for (int shift : {16, 8, 0}) {
    const uint32_t under = p >> shift & 0xFF, over = rgb >> shift & 0xFF;
    // Over a transparent pixel the text keeps its own colour.
    const uint32_t mixed = a == 0 ? over : (over * coverage + under * (255 - coverage)) / 255;
    out |= mixed << shift;
  }
  p = out;
}

int OverlayCanvas::Text(int x, int y, std::string_view text, uint32_t rgb) {
  int at = x;
  for (const char c : text) {
    if (const ExtraGlyph* g = Extra(c)) {
      for (int r = 0; r < kTextHeight; ++r) {
        for (int col = 0; g->rows[size_t(r)][col]; ++col) {
          if (g->rows[size_t(r)][col] == '#') Blend(at + col, y + r, rgb, 255);
        }
      }
    } else {
      const uint8_t glyph = q2::CharMap[static_cast<uint8_t>(c)];
      const uint8_t* coverage = q2::kFontCoverage.data() + q2::GlyphOffset[glyph];
      // The full width is drawn though the pen moves one less, so the next font glyph starts on
      // this one's last column; Blend skips zero coverage, so its blank dots leave that column
      // standing.
      for (int col = 0; col < q2::GlyphWidth[glyph]; ++col) {
        for (int r = 0; r < kTextHeight; ++r) {
          Blend(at + col, y + r, rgb, coverage[col * q2::kGlyphRows + r]);
        }
      }
    }
    at += Advance(c);
  }
  return at - x;
}

int OverlayCanvas::TextWidth(std::string_view text) {
  int width = 0;
  for (const char c : text) width += Advance(c);
  return width;
}

ViewRect OverlayCanvas::Label(int x, int y, std::string_view text, uint32_t rgb) {
  // The extra 1 covers a font glyph's final column, which lies past its advance: a text width of
  // 20 gives a box 25 wide and 12 high.
  const ViewRect box{x, y, TextWidth(text) + 2 * kLabelMargin + 1, kTextHeight + 2 * kLabelMargin};
  Fill(box, kLabelBackground);
  Text(x + kLabelMargin, y + kLabelMargin, text, rgb);
  return box;
}

}  // namespace host
