/*
 * Hands out blocks by moving used_ through one zeroed buffer, which is empty when the range ends
 * at or below its base.
 */
#include "pc/heap.h"

namespace pc {

Heap::Heap(HeapConfig config)
    : config_(config),
      memory_(config.end_linear > config.base_linear ? config.end_linear - config.base_linear : 0) {
}

uint8_t* Heap::TryAllocate(uint32_t size) {
  // Computed in 64 bits so a size near 2^32 cannot wrap to a small one; 13 becomes 16.
  const uint64_t rounded = (uint64_t{size} + kGranularity - 1) / kGranularity * kGranularity;
  if (rounded > FreeBytes()) return nullptr;
  uint8_t* block = memory_.data() + used_;
  used_ += static_cast<uint32_t>(rounded);
  return block;
}

uint8_t* Heap::PointerAt(uint32_t linear, uint32_t size) {
  if (linear < config_.base_linear) return nullptr;
  const uint64_t offset = linear - config_.base_linear;
  if (offset + size > memory_.size()) return nullptr;
  return memory_.data() + offset;
}

}  // namespace pc
