#pragma once
// State of the layers and the text code.
#include <array>
#include <cstdint>

#include "state/font.h"

namespace q2 {

struct LayersState {
  // The font's coverage as drawn: starts as stored (0..255) and is quartered
  // to 0..63 once at start-up by BuildTables.
  std::array<uint8_t, kFontBytes> FontBitmap = kFontCoverage;
};

}  // namespace q2
