/*
 * Runs the VGA register helpers against the emulated machine and inspects the register state they
 * leave. Several helpers change only some bits of a register or need a port sequence first, so the
 * tests start from awkward states: bits already set, a flip-flop left halfway, or registers still
 * locked.
 */
#include "display/vga_helpers.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace q2 {
namespace {

class RegisterHelpers : public ::testing::Test {
 protected:
  testing::TestMachine m;
  pc::VgaRegisters::State& vga = m.machine.vga.state;
};

// Only the low five bits are replaced: 0xE3 keeps 0xE0 and takes 0x05 from 0x25, which gives 0xE5.
TEST_F(RegisterHelpers, SetCellHeightKeepsTheUpperBits) {
  vga.crtc[0x09] = 0xE3;
  SetCellHeight(m.machine, 0x25);
  EXPECT_EQ(vga.crtc[0x09], 0xE5);
}

TEST_F(RegisterHelpers, UnchainedModeFromMode13) {
  SetVideoMode(m.machine, 0x13);
  SetUnchained256(m.machine);
  EXPECT_EQ(vga.attribute[0x10], 0x41);
  EXPECT_EQ(vga.graphics[0x05], 0x40);
  EXPECT_EQ(vga.crtc[0x17] & 0x48, 0x40);
  EXPECT_EQ(vga.crtc[0x14] & 0x60, 0x00);
  EXPECT_EQ(vga.sequencer[0x04] & 0x08, 0x00);
  EXPECT_EQ(vga.sequencer[0x04], 0x06);
}

// Port 0x3C0 takes index and data in turn. Without a reset of the flip-flop, the helper's index
// 0x30 would be stored as data for register 0x11. Bit 0x20 of that index keeps the screen on while
// register 0x10 is written.
TEST_F(RegisterHelpers, AttributeWriteWorksWhateverTheFlipFlopState) {
  m.machine.Out8(0x3C0, 0x11);  // leave the flip-flop on "data"
  WriteAttributeMasked(m.machine, 0x30, 0x40, 0x40);
  EXPECT_EQ(vga.attribute[0x10] & 0x40, 0x40);
  EXPECT_EQ(vga.attribute_index, 0x30);
}

// Components keep six bits, so 69 becomes 5, and the write index moves on after the third one. The
// command register shares port 0x3C6 with the pixel mask and is reached by four reads in a row.
TEST_F(RegisterHelpers, DacColoursAndTheHiddenCommandRegister) {
  SetDacColor(m.machine, 7, 63, 64 + 5, 1);
  EXPECT_EQ(vga.palette[7], (std::array<uint8_t, 3>{63, 5, 1}));  // 6-bit components
  EXPECT_EQ(vga.dac_write_index, 8);
  SetDacCommand(m.machine, 0xE0);
  EXPECT_EQ(vga.dac_command, 0xE0);
  EXPECT_EQ(vga.pixel_mask, 0xFF);
  // Three reads are not enough: the write goes to the pixel mask.
  for (int i = 0; i < 3; ++i) m.machine.In8(0x3C6);
  m.machine.Out8(0x3C6, 0x0F);
  EXPECT_EQ(vga.pixel_mask, 0x0F);
  EXPECT_EQ(vga.dac_command, 0xE0);
  SetDacCommand(m.machine, 0);
  EXPECT_EQ(vga.dac_command, 0);
}

TEST_F(RegisterHelpers, ExtendedCrtcNeedsItsKeys) {
  WriteCrtcMasked(m.machine, 0x31, 0xFF, 0x0D);
  EXPECT_EQ(vga.crtc[0x31], 0x00);  // locked
  // The earlier write was dropped, so the 0x0D found in register 0x31 below comes from this call,
  // after it has written both keys.
  UnlockExtendedCrtc(m.machine);
  EXPECT_EQ(vga.crtc[0x38], 0x48);
  EXPECT_EQ(vga.crtc[0x39], 0xBD);
  EXPECT_EQ(vga.crtc[0x31], 0x0D);
}

TEST_F(RegisterHelpers, ModeSetLoadsTheStandardRegisters) {
  SetVideoMode(m.machine, 0x13);
  EXPECT_EQ(vga.misc_output, 0x63);
  EXPECT_EQ(vga.sequencer[0x04], 0x0E);  // chain-4
  EXPECT_EQ(vga.crtc[0x09], 0x41);       // double scan
  EXPECT_EQ(vga.crtc[0x13], 0x28);
  EXPECT_EQ(vga.attribute[0x10], 0x41);
  // A second mode set must replace the earlier values: the low bits of register 0x09 go from 1 to
  // 15, for text cells of 16 lines.
  SetVideoMode(m.machine, 3);
  EXPECT_EQ(vga.crtc[0x09], 0x4F);
  EXPECT_EQ(vga.graphics[0x06], 0x0E);
}

}  // namespace
}  // namespace q2
