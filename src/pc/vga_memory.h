#pragma once
// VGA video memory: 256 KiB in four planes behind the 64 KiB CPU window at
// segment 0xA000. (Filled in with the display work: chain-4 and map-mask
// writes, and the scanout.)
#include <array>
#include <cstdint>

namespace pc {

class VgaRegisters;

class VideoMemory {
 public:
  static constexpr uint32_t kPlaneSize = 65536;

  explicit VideoMemory(VgaRegisters& registers) : registers_(registers) {}

  // The BIOS mode set clears video memory.
  void Clear() { planes_ = {}; }

  // CPU access through the 64 KiB window at segment 0xA000.
  void CpuWrite8(uint16_t offset, uint8_t value) { planes_[0][offset] = value; }
  void CpuWrite32(uint16_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) CpuWrite8(static_cast<uint16_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
  }
  uint8_t CpuRead8(uint16_t offset) const { return planes_[0][offset]; }

  std::array<std::array<uint8_t, kPlaneSize>, 4>& Planes() { return planes_; }

 private:
  VgaRegisters& registers_;
  std::array<std::array<uint8_t, kPlaneSize>, 4> planes_{};
};

}  // namespace pc
