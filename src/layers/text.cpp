#include "layers/text.h"

#include "state/font.h"
#include "state/intro.h"

namespace q2 {
namespace {

// v + a - (v + 1) a div 256: a move by a/256 of the headroom towards 255;
// exactly v + a on black, 255 stays 255.
inline uint8_t Blend(uint8_t v, uint8_t a) {
  return static_cast<uint8_t>(v + a - (((unsigned{v} + 1) * a) >> 8));
}

void DrawGlyph(Intro& intro, int16_t x, int16_t y, uint8_t glyph) {
  uint8_t* frame = intro.blocks.FrameBuffer;
  const uint8_t* coverage = intro.layers.FontBitmap.data() + GlyphOffset[glyph];
  const int width = GlyphWidth[glyph];
  uint32_t covered = 0;
  for (int j = 0; j < width; ++j) {
    for (int r = 0; r < kGlyphRows; ++r) {
      const uint8_t a = coverage[kGlyphRows * j + r];
      if (a == 0) continue;
      ++covered;
      // 640 row + 4 column, modulo 65,536: the byte offset of the pixel.
      const uint16_t pixel = static_cast<uint16_t>(640 * (y + r) + 4 * (x + j));
      for (uint16_t channel = 1; channel <= 3; ++channel) {
        const uint16_t offset = static_cast<uint16_t>(pixel + channel);
        frame[offset] = Blend(frame[offset], a);
      }
    }
  }
  intro.pc.cpu.Charge(intro.costs.glyph + uint64_t{covered} * intro.costs.glyph_sample);
}

}  // namespace

void DrawText(Intro& intro, int16_t x, int16_t y, std::string_view text) {
  for (const char c : text) {
    const uint8_t glyph = CharMap[static_cast<uint8_t>(c)];
    DrawGlyph(intro, x, y, glyph);
    x = static_cast<int16_t>(x + GlyphWidth[glyph] -
                             1);  // the next glyph starts on this one's last column
  }
}

void DrawTextCentred(Intro& intro, int16_t x, int16_t y, std::string_view text) {
  DrawText(intro, static_cast<int16_t>(x - TextWidth(text) / 2), y, text);
}

int16_t TextWidth(std::string_view text) {
  int16_t width = 0;
  for (const char c : text)
    width = static_cast<int16_t>(width + GlyphWidth[CharMap[static_cast<uint8_t>(c)]] - 1);
  return width;
}

}  // namespace q2
