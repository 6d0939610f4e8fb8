#pragma once
// What the window draws over the picture (never into the emulated video
// memory, never into captures): a picture of its own, 32-bit ARGB with
// straight alpha, at a fraction of the window's size that the renderer
// scales up.
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/live/view_rect.h"

namespace host {

inline constexpr uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

class OverlayCanvas {
 public:
  // Text is the program's font, eight rows high.
  static constexpr int kTextHeight = 8;

  void Reset(int width, int height);  // all transparent
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<uint32_t>& Pixels() const { return pixels_; }
  uint32_t At(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }

  // Rectangles replace what is under them, clipped to the canvas.
  void Fill(const ViewRect& r, uint32_t argb);
  // Text in colour rgb with the font's coverage as its alpha, over what is
  // there; its left edge at x, top at y. Returns the width drawn.
  int Text(int x, int y, std::string_view text, uint32_t rgb);
  static int TextWidth(std::string_view text);
  // Text on a dark box with a margin of two pixels: the box drawn.
  ViewRect Label(int x, int y, std::string_view text, uint32_t rgb = 0xFFFFFF);

 private:
  void Blend(int x, int y, uint32_t rgb, uint8_t coverage);

  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace host
