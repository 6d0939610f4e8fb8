#pragma once
// The colour ramp: the 256 packed colours a layer adds into the FrameBuffer
// (ColorRamp), rebuilt before each layer from three 16-bit slopes.
#include <cstdint>

#include "state/pixel_block.h"

namespace q2 {

struct Intro;

bool SetRampLinear(Intro& intro, int16_t red, int16_t green, int16_t blue);
bool SetRampUpper(Intro& intro, int16_t red, int16_t green, int16_t blue);

}  // namespace q2
