#pragma once
// The picture a monitor would show: 320 x 400 dots computed only from the VGA
// register state, video memory and the DAC.
//
// Rows: scan line s shows memory row s / (cell height x double scan), where
// the cell height is CRTC register 9 bits 4..0 plus one and bit 7 doubles it.
// Memory row r starts at the CRTC address counter value start + r x 2 x offset
// (start address in CRTC 0x0C/0x0D, offset in CRTC 0x13). The counter steps
// once per character clock (every second or fourth one with count-by-two,
// CRTC 0x17 bit 3, or count-by-four, CRTC 0x14 bit 5) and becomes a plane
// address by the addressing mode: doubleword (CRTC 0x14 bit 6) shifts it left
// by two, byte mode (CRTC 0x17 bit 6) takes it as it is, word mode shifts it
// left by one and brings bit 13 (or 15, CRTC 0x17 bit 5) round to bit 0.
// Each character clock shows the four planes' bytes at that address as four
// dots, plane 0 leftmost, when the graphics controller (register 5 bit 6) and
// the attribute controller (mode control bit 6) are both in 256-colour mode;
// any other mode shows black.
//
// Colour: in palette mode a dot is (byte AND pixel mask) looked up in the
// 6-bit DAC palette, each component widened to 8 bits as v x 255 / 63,
// rounded. The hidden DAC command register (bit 7 set) switches to direct
// colour: two consecutive dots of a line form one little-endian 16-bit pixel
// shown on both dots, 5-6-5 for command bits 7..5 = 100 or 111, 5-5-5 (bit 15
// ignored) for 101 or 110; 5-bit components widen as v x 255 / 31, rounded.
#include <array>
#include <cstdint>

namespace pc {

class Pc;

struct Picture {
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 400;
  std::array<uint8_t, kWidth * kHeight * 3> rgb{};  // RGB888, row-major, top row first
};

enum class DacMode { kPalette, kDirect565, kDirect555 };

// How the DAC interprets pixel data for a given hidden command value.
DacMode DecodeDacCommand(uint8_t command);

void Scanout(const Pc& pc, Picture& out);

// The same picture with every memory row's addresses formed character clock
// by character clock; Scanout takes a shortcut for rows whose addresses step
// evenly, and this is what it must agree with.
void ScanoutByClock(const Pc& pc, Picture& out);

}  // namespace pc
