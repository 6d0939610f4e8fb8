#pragma once
// The program's heap in conventional memory: a bump allocator over a fixed
// range of linear addresses with 8-byte granularity (nothing is ever freed at
// run time). Exhaustion is the runtime's fatal heap-overflow error.
#include <cstdint>
#include <vector>

namespace pc {

class StateWriter;
class StateReader;

struct HeapConfig {
  // Where the heap starts and ends in the 1 MiB real-mode address space: after
  // a small program image, up to the 640 KiB line.
  uint32_t base_linear = 0x1A2C8;
  uint32_t end_linear = 0xA0000;
};

class Heap {
 public:
  static constexpr uint32_t kGranularity = 8;

  explicit Heap(HeapConfig config = {});

  // Takes size bytes rounded up to 8; nullptr when they do not fit (the caller
  // turns that into the runtime error, see Pc::Allocate).
  uint8_t* TryAllocate(uint32_t size);
  uint32_t NextFreeLinear() const { return config_.base_linear + used_; }
  uint32_t FreeBytes() const { return static_cast<uint32_t>(memory_.size()) - used_; }
  uint32_t LinearOf(const uint8_t* p) const {
    return config_.base_linear + static_cast<uint32_t>(p - memory_.data());
  }
  // The memory at a linear address, when size bytes from there lie inside the
  // heap's range; nullptr otherwise.
  uint8_t* PointerAt(uint32_t linear, uint32_t size);
  const HeapConfig& Config() const { return config_; }

  // The used part of the heap (the rest is as the machine started: zeros).
  void Save(StateWriter& w) const;
  void Load(StateReader& r);

 private:
  HeapConfig config_;
  std::vector<uint8_t> memory_;
  uint32_t used_ = 0;
};

}  // namespace pc
