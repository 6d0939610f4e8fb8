/*
 * Drives the VGA through its ports and the video BIOS. Most register changes share one
 * read-modify-write over an index port and the data port after it; the attribute controller has
 * its own, because its index and data are written to the same port. A mode set reloads the
 * registers, so it has to come before the other changes.
 */
#include "display/vga_helpers.h"

#include "pc/pc.h"

namespace q2 {
namespace {

void WriteIndexedMasked(pc::Pc& pc, uint16_t index_port, uint8_t index, uint8_t mask,
                        uint8_t value) {
  pc.Out8(index_port, index);
  const uint8_t old = pc.In8(static_cast<uint16_t>(index_port + 1));
  // Clearing the masked bits first makes the XOR set them: old 0x20, mask 0x60 and value 0x40 give
  // 0x40. A value bit outside the mask would flip the old bit.
  pc.Out8(static_cast<uint16_t>(index_port + 1), static_cast<uint8_t>((old & ~mask) ^ value));
}

}  // namespace

void SetVideoMode(pc::Pc& pc, uint8_t mode) {
  pc::CpuFrame frame;
  frame.eax = mode;  // AH = 0: set mode
  pc.Interrupt(pc::Pc::kVideoBiosVector, frame);
}

void WriteCrtcMasked(pc::Pc& pc, uint8_t index, uint8_t mask, uint8_t value) {
  WriteIndexedMasked(pc, 0x3D4, index, mask, value);
}

void WriteGraphicsMasked(pc::Pc& pc, uint8_t index, uint8_t mask, uint8_t value) {
  WriteIndexedMasked(pc, 0x3CE, index, mask, value);
}

void WriteSequencerMasked(pc::Pc& pc, uint8_t index, uint8_t mask, uint8_t value) {
  WriteIndexedMasked(pc, 0x3C4, index, mask, value);
}

void WriteAttributeMasked(pc::Pc& pc, uint8_t index, uint8_t mask, uint8_t value) {
  (void)pc.In8(0x3DA);  // flip-flop to "index"
  pc.Out8(0x3C0, index);
  // Reading 0x3C1 leaves the flip-flop alone, so the next write to 0x3C0 is taken as data.
  const uint8_t old = pc.In8(0x3C1);
  pc.Out8(0x3C0, static_cast<uint8_t>((old & ~mask) ^ value));
}

void SetDacColor(pc::Pc& pc, uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
  pc.Out8(0x3C8, entry);
  pc.Out8(0x3C9, red);
  pc.Out8(0x3C9, green);
  pc.Out8(0x3C9, blue);
}

void SetUnchained256(pc::Pc& pc) {
  // Index 0x30 is register 0x10 plus bit 5, which keeps the display enabled during the change.
  WriteAttributeMasked(pc, 0x30, 0x40, 0x40);  // 8-bit colour
  WriteGraphicsMasked(pc, 0x05, 0x60, 0x40);   // 256-colour shift, no interleave
  WriteCrtcMasked(pc, 0x17, 0x48, 0x40);       // byte mode, no count-by-two
  WriteCrtcMasked(pc, 0x14, 0x60, 0x00);       // no doubleword, no count-by-four
  WriteSequencerMasked(pc, 0x04, 0x08, 0x00);  // chain-4 off
}

void SetCellHeight(pc::Pc& pc, uint8_t lines) {
  // The register holds one less than the scan lines per row: 0 shows one line, 2 shows three.
  WriteCrtcMasked(pc, 0x09, 0x1F, static_cast<uint8_t>(lines & 0x1F));
}

void SetDacCommand(pc::Pc& pc, uint8_t value) {
  // Four reads in a row of the pixel mask port make the next write reach the HiColor DAC's hidden
  // command register.
  for (int i = 0; i < 4; ++i) (void)pc.In8(0x3C6);
  pc.Out8(0x3C6, value);
}

void UnlockExtendedCrtc(pc::Pc& pc) {
  WriteCrtcMasked(pc, 0x38, 0xFF, 0x48);
  WriteCrtcMasked(pc, 0x39, 0xFF, 0xBD);
  WriteCrtcMasked(pc, 0x31, 0xFF, 0x0D);
}

}  // namespace q2
