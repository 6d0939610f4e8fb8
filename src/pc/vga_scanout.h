#pragma once
// The picture a monitor would show: 320 x 400 dots computed only from the VGA
// register state, video memory and the DAC. (Filled in with the display work.)
#include <array>
#include <cstdint>

namespace pc {

class Pc;

struct Picture {
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 400;
  std::array<uint8_t, kWidth * kHeight * 3> rgb{};  // RGB888, row-major, top row first
};

void Scanout(const Pc& pc, Picture& out);

}  // namespace pc
