#pragma once
// Scales the 320 x 400 scanout to a 4:3 output size in one of two looks:
// raw (nearest neighbour) or crt (scan lines blending as on a monitor).
// (Filled in with the display work.)
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/vga_scanout.h"

namespace host {

enum class Look { kCrt, kRaw };

// out receives width * height * 3 bytes, RGB888 row-major.
void ApplyFilter(const pc::Picture& picture, Look look, int width, int height, std::vector<uint8_t>& out);

}  // namespace host
