/*
 * Repeats a 32-bit word using memcpy, so destinations need no alignment.
 */
#include "state/pixel_block.h"

namespace q2 {

void FillDwords(uint8_t* destination, uint16_t count, uint32_t value) {
  for (uint32_t i = 0; i < count; ++i) std::memcpy(destination + 4 * i, &value, 4);
}

}  // namespace q2
