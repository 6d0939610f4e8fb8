#include "display/vga_helpers.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace q2 {
namespace {

TEST(StrToInt, ReadsDecimalAndDollarHex) {
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"$e0", 224},       {"$E0", 224},         {"224", 224},        {" -5", -5},         {"12x", 0},
      {"", 0},            {"$", 0},             {"-", 0},            {"+7", 7},           {"   $60", 96},
      {"-$10", -16},      {"2147483647", 2147483647},               {"2147483648", 0},   {"-2147483648", INT32_MIN},
      {"-2147483649", 0}, {"$7FFFFFFF", 2147483647},                {"$FFFFFFFF", 0},    {"99999999999999999999", 0},
      {"5 ", 0},          {"\t5", 0},           {"$g", 0},           {"0x10", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(StrToInt(text), value) << '"' << text << '"';
}

TEST(IntToStr, PadsOnTheLeftToTheWidth) {
  EXPECT_EQ(IntToStr(1234, 0), "1234");
  EXPECT_EQ(IntToStr(-7, 3), " -7");
  EXPECT_EQ(IntToStr(0, 0), "0");
  EXPECT_EQ(IntToStr(INT32_MIN, 0), "-2147483648");
  EXPECT_EQ(IntToStr(5, -3), "5");
}

TEST(RealToStr, RoundsToTheDecimalsWithTiesToEven) {
  EXPECT_EQ(RealToStr(3, 0, 2), "3.00");
  EXPECT_EQ(RealToStr(12.5, 0, 2), "12.50");
  EXPECT_EQ(RealToStr(0.125, 0, 2), "0.12");
  EXPECT_EQ(RealToStr(0.375, 0, 2), "0.38");
  EXPECT_EQ(RealToStr(-1.5, 6, 1), "  -1.5");
  EXPECT_EQ(RealToStr(-0.001, 0, 2), "0.00");
  EXPECT_EQ(RealToStr(2.5, 0, 0), "2");
}

TEST(AllocSegment, GivesDistinctBlocksAtOffsetZero) {
  testing::TestMachine m;
  const uint32_t free_before = m.machine.heap.FreeBytes();
  uint8_t* a = AllocSegment(m.intro);
  uint8_t* b = AllocSegment(m.intro);
  EXPECT_NE(a, b);
  EXPECT_EQ(m.machine.heap.LinearOf(a) % 16, 0u);
  EXPECT_EQ(m.machine.heap.LinearOf(b) % 16, 0u);
  EXPECT_EQ(m.machine.heap.LinearOf(b) - m.machine.heap.LinearOf(a), 65536u);
  // The default heap starts 8 bytes off a paragraph: one padding block, then two whole blocks.
  EXPECT_EQ(free_before - m.machine.heap.FreeBytes(), 8u + 2 * 65536u);
}

class RegisterHelpers : public ::testing::Test {
 protected:
  testing::TestMachine m;
  pc::VgaRegisters::State& vga = m.machine.vga.state;
};

TEST_F(RegisterHelpers, SetCellHeightKeepsTheUpperBits) {
  vga.crtc[0x09] = 0xE3;
  SetCellHeight(m.intro, 0x25);
  EXPECT_EQ(vga.crtc[0x09], 0xE5);
}

TEST_F(RegisterHelpers, UnchainedModeFromMode13) {
  SetVideoMode(m.intro, 0x13);
  SetUnchained256(m.intro);
  EXPECT_EQ(vga.attribute[0x10], 0x41);
  EXPECT_EQ(vga.graphics[0x05], 0x40);
  EXPECT_EQ(vga.crtc[0x17] & 0x48, 0x40);
  EXPECT_EQ(vga.crtc[0x14] & 0x60, 0x00);
  EXPECT_EQ(vga.sequencer[0x04] & 0x08, 0x00);
  EXPECT_EQ(vga.sequencer[0x04], 0x06);
}

TEST_F(RegisterHelpers, AttributeWriteWorksWhateverTheFlipFlopState) {
  m.machine.Out8(0x3C0, 0x11);  // leave the flip-flop on "data"
  WriteAttributeMasked(m.intro, 0x30, 0x40, 0x40);
  EXPECT_EQ(vga.attribute[0x10] & 0x40, 0x40);
  EXPECT_EQ(vga.attribute_index, 0x30);
}

TEST_F(RegisterHelpers, DacColoursAndTheHiddenCommandRegister) {
  SetDacColor(m.intro, 7, 63, 64 + 5, 1);
  EXPECT_EQ(vga.palette[7], (std::array<uint8_t, 3>{63, 5, 1}));  // 6-bit components
  EXPECT_EQ(vga.dac_write_index, 8);
  SetDacCommand(m.intro, 0xE0);
  EXPECT_EQ(vga.dac_command, 0xE0);
  EXPECT_EQ(vga.pixel_mask, 0xFF);
  // Three reads are not enough: the write goes to the pixel mask.
  for (int i = 0; i < 3; ++i) m.machine.In8(0x3C6);
  m.machine.Out8(0x3C6, 0x0F);
  EXPECT_EQ(vga.pixel_mask, 0x0F);
  EXPECT_EQ(vga.dac_command, 0xE0);
  SetDacCommand(m.intro, 0);
  EXPECT_EQ(vga.dac_command, 0);
}

TEST_F(RegisterHelpers, ExtendedCrtcNeedsItsKeys) {
  WriteCrtcMasked(m.intro, 0x31, 0xFF, 0x0D);
  EXPECT_EQ(vga.crtc[0x31], 0x00);  // locked
  UnlockExtendedCrtc(m.intro);
  EXPECT_EQ(vga.crtc[0x38], 0x48);
  EXPECT_EQ(vga.crtc[0x39], 0xBD);
  EXPECT_EQ(vga.crtc[0x31], 0x0D);
}

TEST_F(RegisterHelpers, ModeSetLoadsTheStandardRegisters) {
  SetVideoMode(m.intro, 0x13);
  EXPECT_EQ(vga.misc_output, 0x63);
  EXPECT_EQ(vga.sequencer[0x04], 0x0E);  // chain-4
  EXPECT_EQ(vga.crtc[0x09], 0x41);       // double scan
  EXPECT_EQ(vga.crtc[0x13], 0x28);
  EXPECT_EQ(vga.attribute[0x10], 0x41);
  SetVideoMode(m.intro, 3);
  EXPECT_EQ(vga.crtc[0x09], 0x4F);
  EXPECT_EQ(vga.graphics[0x06], 0x0E);
}

}  // namespace
}  // namespace q2
