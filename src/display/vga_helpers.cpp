#include "display/vga_helpers.h"

#include "state/intro.h"

namespace q2 {
namespace {

void WriteIndexedMasked(Intro& intro, uint16_t index_port, uint8_t index, uint8_t mask,
                        uint8_t value) {
  intro.pc.Out8(index_port, index);
  const uint8_t old = intro.pc.In8(static_cast<uint16_t>(index_port + 1));
  intro.pc.Out8(static_cast<uint16_t>(index_port + 1), static_cast<uint8_t>((old & ~mask) ^ value));
}

}  // namespace

void SetVideoMode(Intro& intro, uint8_t mode) {
  pc::CpuFrame frame;
  frame.eax = mode;  // AH = 0: set mode
  intro.pc.Interrupt(pc::Pc::kVideoBiosVector, frame);
}

void WriteCrtcMasked(Intro& intro, uint8_t index, uint8_t mask, uint8_t value) {
  WriteIndexedMasked(intro, 0x3D4, index, mask, value);
}

void WriteGraphicsMasked(Intro& intro, uint8_t index, uint8_t mask, uint8_t value) {
  WriteIndexedMasked(intro, 0x3CE, index, mask, value);
}

void WriteSequencerMasked(Intro& intro, uint8_t index, uint8_t mask, uint8_t value) {
  WriteIndexedMasked(intro, 0x3C4, index, mask, value);
}

void WriteAttributeMasked(Intro& intro, uint8_t index, uint8_t mask, uint8_t value) {
  (void)intro.pc.In8(0x3DA);  // flip-flop to "index"
  intro.pc.Out8(0x3C0, index);
  const uint8_t old = intro.pc.In8(0x3C1);
  intro.pc.Out8(0x3C0, static_cast<uint8_t>((old & ~mask) ^ value));
}

void SetDacColor(Intro& intro, uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
  intro.pc.Out8(0x3C8, entry);
  intro.pc.Out8(0x3C9, red);
  intro.pc.Out8(0x3C9, green);
  intro.pc.Out8(0x3C9, blue);
}

void SetUnchained256(Intro& intro) {
  WriteAttributeMasked(intro, 0x30, 0x40, 0x40);  // 8-bit colour
  WriteGraphicsMasked(intro, 0x05, 0x60, 0x40);   // 256-colour shift, no interleave
  WriteCrtcMasked(intro, 0x17, 0x48, 0x40);       // byte mode, no count-by-two
  WriteCrtcMasked(intro, 0x14, 0x60, 0x00);       // no doubleword, no count-by-four
  WriteSequencerMasked(intro, 0x04, 0x08, 0x00);  // chain-4 off
}

void SetCellHeight(Intro& intro, uint8_t lines) {
  WriteCrtcMasked(intro, 0x09, 0x1F, static_cast<uint8_t>(lines & 0x1F));
}

void SetDacCommand(Intro& intro, uint8_t value) {
  for (int i = 0; i < 4; ++i) (void)intro.pc.In8(0x3C6);
  intro.pc.Out8(0x3C6, value);
}

void UnlockExtendedCrtc(Intro& intro) {
  WriteCrtcMasked(intro, 0x38, 0xFF, 0x48);
  WriteCrtcMasked(intro, 0x39, 0xFF, 0xBD);
  WriteCrtcMasked(intro, 0x31, 0xFF, 0x0D);
}

}  // namespace q2
