/*
 * Routes CPU bytes into four planes according to the sequencer registers and reads them back the
 * same way. A write access bumps the write counter once, takes one snapshot of the routing and
 * passes its bytes to Store; block writes bypass Store where whole runs can be copied. Since the
 * routing comes from the live registers, a register write affects the next access, not bytes
 * already stored.
 */
#include "pc/vga_memory.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/vga_registers.h"

namespace pc {
namespace {

constexpr uint8_t kChain4 = 0x08;
// This bit works inverted: odd/even addressing is on while it is clear.
constexpr uint8_t kOddEvenDisable = 0x04;

}  // namespace

// Both flags can be true at once, for example with memory mode 0x08, so users of the route must
// test chain4 first.
VideoMemory::WriteRoute VideoMemory::Route() const {
  const uint8_t memory_mode = registers_.SequencerValue(Sequencer::kMemoryMode);
  return WriteRoute{(memory_mode & kChain4) != 0, (memory_mode & kOddEvenDisable) == 0,
                    static_cast<uint8_t>(registers_.SequencerValue(Sequencer::kMapMask) & 0x0F)};
}

void VideoMemory::Store(const WriteRoute& route, uint16_t offset, uint8_t value) {
  if (route.chain4) {
    // Offset 0x1236 goes to plane 2 at 0x1234. The low two bits choose the plane and are cleared
    // from the address, leaving three of four plane bytes untouched.
    const unsigned plane = offset & 3u;
    if (route.map_mask & (1u << plane)) planes_[plane][offset & 0xFFFCu] = value;
    return;
  }
  if (route.odd_even) {
    // Odd offsets may reach planes 1 and 3, even ones planes 0 and 2. With map mask 0x03, offset 5
    // writes plane 1 at address 4.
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
  ++writes_;
  Store(Route(), offset, value);
}

void VideoMemory::CpuWrite16(uint16_t offset, uint16_t value) {
  ++writes_;
  const WriteRoute route = Route();
  Store(route, offset, static_cast<uint8_t>(value));
  // The cast makes the byte after 0xFFFF land at offset 0. Each byte is routed by its own offset,
  // so the two halves can go to different planes.
  Store(route, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void VideoMemory::CpuWrite32(uint16_t offset, uint32_t value) {
  ++writes_;
  const WriteRoute route = Route();
  for (unsigned i = 0; i < 4; ++i) {
    Store(route, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
  }
}

// Chain-4 through all planes from a plane boundary: each group of four bytes
// goes to planes 0..3 at the group's plane address. Takes whole groups up to
// the window's end and returns the bytes taken.
size_t VideoMemory::StoreChain4Groups(uint16_t offset, const uint8_t* data, size_t count) {
  // The caller guarantees that offset is a multiple of 4 and the map mask is 0x0F. At offset
  // 0xFFF8 with 13 bytes, the window holds 8, so 8 are taken and the caller places the other 5
  // from offset 0.
  const size_t window = kPlaneSize - offset;
  const size_t take = (count < window ? count : window) & ~size_t{3};
  uint8_t* p0 = planes_[0].data() + offset;
  uint8_t* p1 = planes_[1].data() + offset;
  uint8_t* p2 = planes_[2].data() + offset;
  uint8_t* p3 = planes_[3].data() + offset;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: byte n of each group lands in byte 0 of the
  // plane's four-byte group, whose other bytes are kept.
  const __m128i byte0 = _mm_set1_epi32(0xFF);
  const auto merge = [byte0](uint8_t* plane, __m128i bytes) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(plane),
                     _mm_or_si128(_mm_andnot_si128(byte0, old), _mm_and_si128(bytes, byte0)));
  };
  for (; i + 16 <= take; i += 16) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    merge(p0 + i, d);
    // Shifting each group right by 8 brings its second byte into the position merge keeps; 16 and
    // 24 do the same for the third and fourth.
    merge(p1 + i, _mm_srli_epi32(d, 8));
    merge(p2 + i, _mm_srli_epi32(d, 16));
    merge(p3 + i, _mm_srli_epi32(d, 24));
  }
#endif
  for (; i < take; i += 4) {
    p0[i] = data[i];
    p1[i] = data[i + 1];
    p2[i] = data[i + 2];
    p3[i] = data[i + 3];
  }
  return take;
}

void VideoMemory::CpuWriteBlock(uint16_t offset, const uint8_t* data, size_t count) {
  ++writes_;
  const WriteRoute route = Route();
  if (!route.chain4 && !route.odd_even) {
    // Planar: the same bytes go to each enabled plane, in runs up to the
    // window's end.
    while (count > 0) {
      // With offset 0xFFF0 and count 0x20, the first run is 16 bytes; the offset then wraps to 0
      // and the second run copies the rest.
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
  // A partial map mask or an unaligned start would break the whole-group copy, so those cases go
  // byte by byte below.
  if (route.chain4 && route.map_mask == 0x0F && (offset & 3u) == 0) {
    const size_t done = StoreChain4Groups(offset, data, count);
    data += done;
    count -= done;
    offset = static_cast<uint16_t>(offset + done);
  }
  // Also finishes what the group copy left: a tail under four bytes, or the part that wrapped past
  // the window's end.
  for (size_t i = 0; i < count; ++i) Store(route, static_cast<uint16_t>(offset + i), data[i]);
}

uint8_t VideoMemory::CpuRead8(uint16_t offset) const {
  const WriteRoute route = Route();
  if (route.chain4) return planes_[offset & 3u][offset & 0xFFFCu];
  if (route.odd_even) {
    // Odd/even reads use just bit 1 of the read map, choosing planes 0/1 or 2/3; the offset
    // supplies the low bit. With a read map of 2, offset 7 reads plane 3 at address 6.
    const unsigned base = registers_.GraphicsValue(Graphics::kReadMapSelect) & 2u;
    return planes_[base + (offset & 1u)][offset & 0xFFFEu];
  }
  return planes_[registers_.GraphicsValue(Graphics::kReadMapSelect) & 3u][offset];
}

}  // namespace pc
