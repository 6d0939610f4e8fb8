#pragma once
// A machine with the two picture blocks taken and one display path set up,
// video memory and buffers cleared as at start-up.
#include <array>
#include <cmath>
#include <memory>
#include <ostream>

#include "display/alloc_segment.h"
#include "display/frame_buffer.h"
#include "display/output.h"
#include "pc/vga_scanout.h"
#include "support/test_machine.h"

namespace q2::testing {

using Rgb = std::array<uint8_t, 3>;

enum class DisplayPath { kFakeTruecolor, kHiColor16, kHiColor15 };

inline void PrintTo(DisplayPath path, std::ostream* os) {
  *os << (path == DisplayPath::kFakeTruecolor ? "fake truecolour"
          : path == DisplayPath::kHiColor16   ? "HiColor 16-bit"
                                              : "HiColor 15-bit");
}

struct DisplayFixture {
  TestMachine m;
  Intro& intro = m.intro;
  DisplayPath path;
  std::unique_ptr<pc::Picture> picture = std::make_unique<pc::Picture>();

  explicit DisplayFixture(DisplayPath p, uint8_t dac_value = 0x80) : path(p) {
    intro.blocks.RayBuffer = AllocSegment(intro.pc);
    intro.blocks.FrameBuffer = AllocSegment(intro.pc);
    if (path == DisplayPath::kFakeTruecolor) {
      SetupFakeTruecolor(intro);
    } else {
      intro.settings.HiColorEnabled = 1;
      intro.settings.HiColor15Bit = path == DisplayPath::kHiColor15;
      intro.settings.HiColorDacValue = dac_value;
      SetupHiColor(intro);
    }
    for (uint32_t i = 0; i < 0x4000; ++i)
      m.machine.vram.CpuWrite32(static_cast<uint16_t>(4 * i), 0);
    FillDwords(intro.blocks.FrameBuffer, 0x4000, 0);
    FillDwords(intro.blocks.RayBuffer, 0x4000, kRayBufferClear);
    intro.display.ImageEnergy = 1.0f;
  }

  void Present() {
    switch (path) {
      case DisplayPath::kFakeTruecolor:
        PresentFakeTruecolor(intro);
        break;
      case DisplayPath::kHiColor16:
        PresentHiColor16(intro);
        break;
      case DisplayPath::kHiColor15:
        PresentHiColor15(intro);
        break;
    }
  }

  // The ray budget's statistics for one block, such that its reduction at
  // the start of each pass gives this increment.
  void SetBlockIncrement(int by, int bx, uint8_t increment) {
    RaytraceState& rt = intro.raytrace;
    rt.BlockChangeSum(by, bx) = increment;
    rt.BlockChangeCount(by, bx) = 1;
    rt.BlockChangeMap[by][bx] = increment;
  }

  uint8_t* Frame() { return intro.blocks.FrameBuffer; }
  uint8_t* Ray() { return intro.blocks.RayBuffer; }
  void SetFrame(int x, int y, Rgb c, uint8_t spare = 0) {
    StorePixel(Frame(), PixelOffset(x, y),
               spare | (uint32_t{c[0]} << 8) | (uint32_t{c[1]} << 16) | (uint32_t{c[2]} << 24));
  }
  Rgb FrameAt(int x, int y) {
    const uint8_t* p = Frame() + PixelOffset(x, y);
    return {p[1], p[2], p[3]};
  }

  void Scan() { pc::Scanout(m.machine, *picture); }
  Rgb Dot(int x, int line) const {
    const size_t i = (static_cast<size_t>(line) * pc::Picture::kWidth + x) * 3;
    return {picture->rgb[i], picture->rgb[i + 1], picture->rgb[i + 2]};
  }
};

// A DAC component widened to 8 bits: v x 255 / max, rounded.
inline uint8_t Widen(unsigned v, unsigned max) {
  return static_cast<uint8_t>(std::lround(v * 255.0 / max));
}

// A fixed picture: colour bars, ramps of each channel and of grey, and a
// checkerboard of saturated colours, different in every pixel column group.
inline Rgb TestPatternPixel(int x, int y) {
  if (y < 25) {
    static constexpr Rgb kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                     {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    return kBars[x / 20];
  }
  const auto ramp = static_cast<uint8_t>(x * 255 / 159);
  if (y < 40) return {ramp, 0, 0};
  if (y < 55) return {0, ramp, 0};
  if (y < 70) return {0, 0, ramp};
  if (y < 85) return {ramp, ramp, ramp};
  const bool odd = ((x / 4) + (y / 4)) % 2 != 0;
  return odd ? Rgb{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(200 - y), 116}
             : Rgb{20, static_cast<uint8_t>(x + y), static_cast<uint8_t>(255 - x)};
}

inline void DrawTestPattern(DisplayFixture& f) {
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) f.SetFrame(x, y, TestPatternPixel(x, y));
}

}  // namespace q2::testing
