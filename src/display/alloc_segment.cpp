#include "display/alloc_segment.h"

#include "state/intro.h"

namespace q2 {

uint8_t* AllocSegment(Intro& intro) {
  pc::Heap& heap = intro.pc.heap;
  // Pad to a paragraph so the block starts at offset 0 of a segment.
  while (heap.NextFreeLinear() % 16 != 0) intro.pc.Allocate(8);
  return intro.pc.Allocate(65535);  // rounded up to 65,536 by the heap's granularity
}

}  // namespace q2
