#pragma once
// A fresh machine with the FrameBuffer, GlowMaps and WarpTable blocks and the
// start-up tables, for drawing one layer and reading its pixels back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "display/alloc_segment.h"
#include "display/frame_buffer.h"
#include "driver/build_tables.h"
#include "host/output/png_io.h"
#include "support/test_machine.h"

namespace q2::testing {

class LayersTest : public ::testing::Test {
 protected:
  LayersTest() {
    Intro& in = intro();
    in.blocks.RayBuffer = AllocSegment(in.pc);
    in.blocks.FrameBuffer = AllocSegment(in.pc);
    in.blocks.GlowMaps = AllocSegment(in.pc);
    in.blocks.WarpTable = AllocSegment(in.pc);
    BuildTables(in);
    FillDwords(frame(), 0x4000, 0);
  }

  Intro& intro() { return machine.intro; }
  uint8_t* frame() { return machine.intro.blocks.FrameBuffer; }
  uint32_t Pixel(int x, int y) { return LoadPixel(frame(), PixelOffset(x, y)); }
  int Red(int x, int y) { return frame()[PixelOffset(x, y) + 1]; }

  // Ramp entry i is red i, so a layer drawn on black shows its index in red.
  void SetIndexRamp() {
    for (uint32_t i = 0; i < 256; ++i) intro().display.ColorRamp[i] = i << 8;
  }
  // The wave table W[i] = i, for index rules worked out by hand.
  void SetIdentityWave() {
    for (int i = 0; i < 256; ++i) intro().tables.WaveTable[i] = static_cast<uint8_t>(i);
  }
  void SetWarpPixel(int p, uint8_t angle, uint8_t depth, uint8_t shade) {
    uint8_t* warp = intro().blocks.WarpTable;
    warp[2 * p] = angle;
    warp[2 * p + 1] = depth;
    warp[32000 + 2 * p] = shade;
  }

  // The visible picture as an RGB image.
  host::Image Picture() {
    host::Image image{160, 100, 3, {}};
    image.pixels.reserve(160 * 100 * 3);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) {
        for (int c = 1; c <= 3; ++c) image.pixels.push_back(frame()[PixelOffset(x, y) + c]);
      }
    }
    return image;
  }

  TestMachine machine;
};

}  // namespace q2::testing
