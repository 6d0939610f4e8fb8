#pragma once
// Whole-segment blocks from the DOS heap, for the buffers whose 16-bit
// offsets wrap inside 64 KiB.
#include <cstdint>

namespace q2 {

struct Intro;

// A 65,536-byte heap block at offset 0 of its segment.
uint8_t* AllocSegment(Intro& intro);

}  // namespace q2
