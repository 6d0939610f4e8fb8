#pragma once
// VGA video memory: 256 KiB in four 64 KiB planes behind the 64 KiB CPU
// window at segment 0xA000.
//
// CPU addressing follows the sequencer's memory mode register:
// - chain-4 (bit 3 set, mode 0x13): window offset A reaches plane A & 3 at
//   plane offset A & ~3, so consecutive bytes land in consecutive planes;
// - odd/even (bit 2 clear, text modes): plane A & 1 (or 2 + (A & 1)) at A & ~1;
// - otherwise (unchained planar): every plane enabled in the map mask
//   (sequencer register 2, bits 3..0) receives the byte at plane offset A.
// A write reaches a plane only when the map mask enables it in every mode;
// reads take the plane chain-4 or odd/even select, else the graphics
// controller's read map select (register 4). The graphics controller's write
// logic (set/reset, rotation, logical operation, bit mask, write modes 1..3)
// is left at the BIOS defaults by the program and is not modelled.
#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

class VgaRegisters;
class StateWriter;
class StateReader;

class VideoMemory {
 public:
  static constexpr uint32_t kPlaneSize = 65536;
  using Plane = std::array<uint8_t, kPlaneSize>;

  explicit VideoMemory(VgaRegisters& registers) : registers_(registers) {}

  // The BIOS mode set clears video memory.
  void Clear() {
    planes_ = {};
    ++writes_;
  }

  // CPU access through the 64 KiB window at segment 0xA000. Multi-byte
  // accesses are little-endian byte writes at ascending offsets, wrapping
  // inside the window.
  void CpuWrite8(uint16_t offset, uint8_t value);
  void CpuWrite16(uint16_t offset, uint16_t value);
  void CpuWrite32(uint16_t offset, uint32_t value);
  // A string move (REP MOVSB) of count bytes from data into the window.
  void CpuWriteBlock(uint16_t offset, const uint8_t* data, size_t count);
  uint8_t CpuRead8(uint16_t offset) const;

  // What the display side (scanout, tests) sees: the planes themselves.
  const std::array<Plane, 4>& Planes() const { return planes_; }
  std::array<Plane, 4>& Planes() {
    ++writes_;
    return planes_;
  }
  // Write accesses so far (any that may have changed a plane).
  uint64_t Writes() const { return writes_; }

  // The four planes and the write count.
  void Save(StateWriter& w) const;
  void Load(StateReader& r);

 private:
  struct WriteRoute {
    bool chain4;
    bool odd_even;
    uint8_t map_mask;
  };
  WriteRoute Route() const;
  void Store(const WriteRoute& route, uint16_t offset, uint8_t value);
  size_t StoreChain4Groups(uint16_t offset, const uint8_t* data, size_t count);

  VgaRegisters& registers_;
  std::array<Plane, 4> planes_{};
  uint64_t writes_ = 0;
};

}  // namespace pc
