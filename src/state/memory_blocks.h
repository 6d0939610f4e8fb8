#pragma once
// The four 64 KiB blocks taken at start-up, in the order of allocation. Each
// is 65,536 bytes at offset 0 of its segment, so a 16-bit offset addresses all
// of it and never leaves it.
#include <cstdint>

namespace q2 {

inline constexpr uint32_t kBlockSize = 65536;

struct MemoryBlocks {
  uint8_t* RayBuffer = nullptr;
  uint8_t* FrameBuffer = nullptr;
  uint8_t* GlowMaps = nullptr;
  uint8_t* WarpTable = nullptr;
};

}  // namespace q2
