#pragma once
// The layout of the 160 x 100 picture blocks (FrameBuffer, RayBuffer): a
// pixel is 4 bytes, byte 0 spare (FrameBuffer) or staleness (RayBuffer), then
// red, green, blue; read as a little-endian word, blue is in bits 24..31.
// Offsets are 16-bit and wrap inside the block's 64 KiB.
#include <cstdint>
#include <cstring>

namespace q2 {

inline constexpr uint32_t kPixelBytes = 4;
inline constexpr uint32_t kRowBytes = 640;
inline constexpr uint32_t kImageBytes = 64000;
inline constexpr uint32_t kRayBufferClear = 0x00000080;  // black, staleness 128

// Byte offset of pixel (x, y) inside its block.
constexpr uint16_t PixelOffset(int x, int y) {
  return static_cast<uint16_t>(640 * y + 4 * x);
}

// A pixel's 32-bit word at a block offset (blocks are byte arrays).
inline uint32_t LoadPixel(const uint8_t* block, uint16_t offset) {
  uint32_t v;
  std::memcpy(&v, block + offset, 4);
  return v;
}
inline void StorePixel(uint8_t* block, uint16_t offset, uint32_t v) {
  std::memcpy(block + offset, &v, 4);
}

// Fills count 32-bit words of a block with value.
void FillDwords(uint8_t* destination, uint16_t count, uint32_t value);

}  // namespace q2
