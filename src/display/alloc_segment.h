#pragma once
// Whole-segment blocks from the DOS heap, for the buffers whose 16-bit
// offsets wrap inside 64 KiB.
#include <cstdint>

namespace pc {
class Pc;
}  // namespace pc

namespace q2 {

// A 65,536-byte heap block at offset 0 of its segment.
uint8_t* AllocSegment(pc::Pc& pc);

}  // namespace q2
