#include "display/alloc_segment.h"

#include "pc/pc.h"

namespace q2 {

uint8_t* AllocSegment(pc::Pc& pc) {
  pc::Heap& heap = pc.heap;
  // Pad to a paragraph so the block starts at offset 0 of a segment.
  while (heap.NextFreeLinear() % 16 != 0) pc.Allocate(8);
  return pc.Allocate(65535);  // rounded up to 65,536 by the heap's granularity
}

}  // namespace q2
