#pragma once
// Anti-aliased text: glyphs blend the FrameBuffer's colour bytes towards
// white by their coverage and never darken. Nothing is clipped; offsets wrap
// inside the FrameBuffer's 64 KiB block, so a column right of 159 lands at
// the start of the next row.
#include <cstdint>
#include <string_view>

namespace q2 {

struct Intro;

// x: the column of the first glyph's column 0; y: the row of glyph row 0.
void DrawText(Intro& intro, int16_t x, int16_t y, std::string_view text);
// DrawText at x - TextWidth(text) div 2 (truncating towards zero).
void DrawTextCentred(Intro& intro, int16_t x, int16_t y, std::string_view text);
// Columns from the first glyph's column 0 to where a following glyph would
// start: the sum of (width - 1) over the characters.
int16_t TextWidth(std::string_view text);

}  // namespace q2
