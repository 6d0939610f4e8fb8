#pragma once
// The 160 x 100 picture store and the colour ramp. A pixel is 4 bytes: byte 0
// spare (FrameBuffer) or staleness (RayBuffer), then red, green, blue; read as
// a little-endian word, blue is in bits 24..31.
#include <cstdint>
#include <cstring>

namespace q2 {

struct Intro;

inline constexpr uint32_t kPixelBytes = 4;
inline constexpr uint32_t kRowBytes = 640;
inline constexpr uint32_t kImageBytes = 64000;
inline constexpr uint32_t kRayBufferClear = 0x00000080;  // black, staleness 128

// Byte offset of pixel (x, y) inside its block.
constexpr uint16_t PixelOffset(int x, int y) { return static_cast<uint16_t>(640 * y + 4 * x); }

// A pixel's 32-bit word at a block offset (blocks are byte arrays).
inline uint32_t LoadPixel(const uint8_t* block, uint16_t offset) {
  uint32_t v;
  std::memcpy(&v, block + offset, 4);
  return v;
}
inline void StorePixel(uint8_t* block, uint16_t offset, uint32_t v) { std::memcpy(block + offset, &v, 4); }

void FillDwords(uint8_t* destination, uint16_t count, uint32_t value);
bool SetRampLinear(Intro& intro, int16_t red, int16_t green, int16_t blue);
bool SetRampUpper(Intro& intro, int16_t red, int16_t green, int16_t blue);

}  // namespace q2
