#pragma once
// State of the display subsystem: the composed picture's size, the colour
// ramp the layers add through, the channel maps of the output paths, the page
// shown, and the running brightness measure.
#include <array>
#include <cstdint>

namespace q2 {

struct DisplayState {
  int16_t ImageWidth = 0;
  int16_t ImageHeight = 0;
  std::array<uint32_t, 256> ColorRamp{};  // little-endian pixel words: byte 0 zero, then r, g, b
  // Channel value -> output level: 0..84 palette levels on the fake-truecolour
  // path; on the HiColor path an 8-bit level masked to 6 (or 5) bits.
  std::array<uint8_t, 256> ChannelMap{};
  std::array<uint8_t, 256> ChannelMap5{};  // HiColor: the unmasked level div 8, 0..31
  uint8_t DisplayPage = 0;
  float ImageEnergy = 0.0f;
};

}  // namespace q2
