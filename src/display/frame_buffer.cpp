/*
 * Rebuilds the one shared ColorRamp from three 16-bit slopes, over all entries or over the upper
 * half with the lower half cleared, so each call replaces the ramp before it.
 */
#include "display/frame_buffer.h"

#include "state/intro.h"

namespace q2 {
namespace {

uint32_t RampEntry(uint16_t r, uint16_t g, uint16_t b) {
  // The high byte of each accumulator is the level, so a slope counts 1/256 levels per entry; byte
  // 0 stays zero.
  return (uint32_t{static_cast<uint8_t>(r >> 8)} << 8) |
         (uint32_t{static_cast<uint8_t>(g >> 8)} << 16) |
         (uint32_t{static_cast<uint8_t>(b >> 8)} << 24);
}

// Entries first..255 as three 16-bit accumulators stepping by the slopes.
void FillRamp(std::array<uint32_t, 256>& ramp, int first, int16_t red, int16_t green,
              int16_t blue) {
  uint16_t r = 0, g = 0, b = 0;
  for (int j = first; j < 256; ++j) {
    ramp[j] = RampEntry(r, g, b);
    // Unsigned arithmetic wraps modulo 65,536, so a slope of -1 goes from 0 to 65,535, level 255.
    r = static_cast<uint16_t>(r + static_cast<uint16_t>(red));
    g = static_cast<uint16_t>(g + static_cast<uint16_t>(green));
    b = static_cast<uint16_t>(b + static_cast<uint16_t>(blue));
  }
}

}  // namespace

bool SetRampLinear(Intro& intro, int16_t red, int16_t green, int16_t blue) {
  intro.pc.cpu.Charge(intro.costs.ramp);
  auto& ramp = intro.display.ColorRamp;
  FillRamp(ramp, 0, red, green, blue);
  // Tests the colour 128 steps in: a slope of 2 has reached 256, level 1, while a slope of 1 is
  // still at level 0.
  return ramp[128] != 0;
}

bool SetRampUpper(Intro& intro, int16_t red, int16_t green, int16_t blue) {
  intro.pc.cpu.Charge(intro.costs.ramp);
  auto& ramp = intro.display.ColorRamp;
  for (int j = 0; j < 128; ++j) ramp[j] = 0;
  FillRamp(ramp, 128, red, green, blue);
  return ramp[192] != 0;
}

}  // namespace q2
