#pragma once
// State of the layers and the text code. (Filled in with the layers work.)
#include <array>
#include <cstdint>

namespace q2 {

struct LayersState {
  std::array<uint8_t, 2592> FontBitmap{};
};

}  // namespace q2
