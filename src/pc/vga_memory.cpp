#include "pc/vga_memory.h"

#include <cstring>

#include "pc/vga_registers.h"

namespace pc {
namespace {

constexpr uint8_t kChain4 = 0x08;
constexpr uint8_t kOddEvenDisable = 0x04;

}  // namespace

VideoMemory::WriteRoute VideoMemory::Route() const {
  const uint8_t memory_mode = registers_.SequencerValue(Sequencer::kMemoryMode);
  return WriteRoute{(memory_mode & kChain4) != 0, (memory_mode & kOddEvenDisable) == 0,
                    static_cast<uint8_t>(registers_.SequencerValue(Sequencer::kMapMask) & 0x0F)};
}

void VideoMemory::Store(const WriteRoute& route, uint16_t offset, uint8_t value) {
  if (route.chain4) {
    const unsigned plane = offset & 3u;
    if (route.map_mask & (1u << plane)) planes_[plane][offset & 0xFFFCu] = value;
    return;
  }
  if (route.odd_even) {
    const uint8_t planes = route.map_mask & ((offset & 1u) ? 0x0Au : 0x05u);
    const uint16_t address = offset & 0xFFFEu;
    for (unsigned p = 0; p < 4; ++p) {
      if (planes & (1u << p)) planes_[p][address] = value;
    }
    return;
  }
  for (unsigned p = 0; p < 4; ++p) {
    if (route.map_mask & (1u << p)) planes_[p][offset] = value;
  }
}

void VideoMemory::CpuWrite8(uint16_t offset, uint8_t value) {
  Store(Route(), offset, value);
}

void VideoMemory::CpuWrite16(uint16_t offset, uint16_t value) {
  const WriteRoute route = Route();
  Store(route, offset, static_cast<uint8_t>(value));
  Store(route, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void VideoMemory::CpuWrite32(uint16_t offset, uint32_t value) {
  const WriteRoute route = Route();
  for (unsigned i = 0; i < 4; ++i) {
    Store(route, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
  }
}

void VideoMemory::CpuWriteBlock(uint16_t offset, const uint8_t* data, size_t count) {
  const WriteRoute route = Route();
  if (!route.chain4 && !route.odd_even) {
    // Planar: the same bytes go to each enabled plane, in runs up to the
    // window's end.
    while (count > 0) {
      const size_t run = count < kPlaneSize - offset ? count : kPlaneSize - offset;
      for (unsigned p = 0; p < 4; ++p) {
        if (route.map_mask & (1u << p)) std::memcpy(planes_[p].data() + offset, data, run);
      }
      data += run;
      count -= run;
      offset = static_cast<uint16_t>(offset + run);
    }
    return;
  }
  if (route.chain4 && route.map_mask == 0x0F && (offset & 3u) == 0) {
    // Chain-4 through all planes from a plane boundary: four bytes per plane
    // address.
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
      const auto a = static_cast<uint16_t>(offset + i);
      planes_[0][a] = data[i];
      planes_[1][a] = data[i + 1];
      planes_[2][a] = data[i + 2];
      planes_[3][a] = data[i + 3];
    }
    for (; i < count; ++i) Store(route, static_cast<uint16_t>(offset + i), data[i]);
    return;
  }
  for (size_t i = 0; i < count; ++i) Store(route, static_cast<uint16_t>(offset + i), data[i]);
}

uint8_t VideoMemory::CpuRead8(uint16_t offset) const {
  const WriteRoute route = Route();
  if (route.chain4) return planes_[offset & 3u][offset & 0xFFFCu];
  if (route.odd_even) {
    const unsigned base = registers_.GraphicsValue(Graphics::kReadMapSelect) & 2u;
    return planes_[base + (offset & 1u)][offset & 0xFFFEu];
  }
  return planes_[registers_.GraphicsValue(Graphics::kReadMapSelect) & 3u][offset];
}

}  // namespace pc
