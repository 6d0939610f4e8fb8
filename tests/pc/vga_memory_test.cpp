/*
 * Drives the VGA's planar memory through the CPU window and checks which plane bytes each access
 * reaches. The fixture starts in BIOS mode 0x13, so tests begin chained with cleared planes; from
 * there they reprogram the sequencer through its ports, write through `vram`, and look straight
 * into the planes with `At`. Register settings persist inside a test, so a case that depends on a
 * mask or mode sets it first.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/pc.h"

namespace {

struct VideoMemoryTest : ::testing::Test {
  pc::Pc machine;

  VideoMemoryTest() { SetMode(0x13); }

  // The mode number fills the whole of eax, so AH is 0, the video BIOS function that sets a mode.
  void SetMode(uint8_t mode) {
    pc::CpuFrame frame;
    frame.eax = mode;
    machine.Interrupt(pc::Pc::kVideoBiosVector, frame);
  }
  void Sequencer(uint8_t index, uint8_t value) {
    machine.Out8(0x3C4, index);
    machine.Out8(0x3C5, value);
  }
  void Unchain() { Sequencer(0x04, 0x06); }  // chain-4 off, odd/even off
  void MapMask(uint8_t mask) { Sequencer(0x02, mask); }
  uint8_t At(int plane, uint16_t address) const { return machine.vram.Planes()[plane][address]; }
};

TEST_F(VideoMemoryTest, ChainFourSpreadsConsecutiveBytesOverThePlanes) {
  struct Case {
    uint16_t offset;
    int plane;
    uint16_t address;
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 0},     {2, 2, 0},          {3, 3, 0},
                        {4, 0, 4}, {321, 1, 320}, {0xFFFF, 3, 0xFFFC}};
  // Values run from 0x11 to 0x17, all different and none zero, so the count of non-zero bytes at
  // the end finds each write once.
  uint8_t value = 0x10;
  for (const Case& c : cases) {
    machine.vram.CpuWrite8(c.offset, ++value);
    EXPECT_EQ(At(c.plane, c.address), value) << "offset " << c.offset;
    EXPECT_EQ(machine.vram.CpuRead8(c.offset), value) << "offset " << c.offset;
  }
  // Nothing else was touched: one byte per write.
  int written = 0;
  for (const auto& plane : machine.vram.Planes())
    for (uint8_t b : plane) written += b != 0;
  EXPECT_EQ(written, 7);
}

TEST_F(VideoMemoryTest, MapMaskChoosesThePlanesOfAnUnchainedWrite) {
  Unchain();
  struct Case {
    uint8_t mask;
    std::array<bool, 4> reached;
  };
  const Case cases[] = {{0x0F, {true, true, true, true}},     {0x0C, {false, false, true, true}},
                        {0x01, {true, false, false, false}},  {0x0A, {false, true, false, true}},
                        {0x00, {false, false, false, false}}, {0xF4, {false, false, true, false}}};
  // Only the low four mask bits count: 0xF4 reaches plane 2 alone. Clearing first keeps the
  // previous case's 0xA5 from showing in a plane this mask shuts off.
  for (const Case& c : cases) {
    machine.vram.Clear();
    MapMask(c.mask);
    machine.vram.CpuWrite8(0x1234, 0xA5);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(At(p, 0x1234), c.reached[p] ? 0xA5 : 0x00)
          << "mask " << int{c.mask} << " plane " << p;
    }
    EXPECT_EQ(At(0, 0x1235), 0);
  }
}

TEST_F(VideoMemoryTest, MapMaskAlsoGuardsChainFourWrites) {
  MapMask(0x01);
  machine.vram.CpuWrite8(0, 0x11);
  machine.vram.CpuWrite8(1, 0x22);
  EXPECT_EQ(At(0, 0), 0x11);
  EXPECT_EQ(At(1, 0), 0x00);
}

TEST_F(VideoMemoryTest, WideWritesAreLittleEndianBytesAtAscendingOffsets) {
  // Chained, offsets 8 to 11 share address 8 and differ in plane. Unchained below, the same four
  // bytes stay in plane 1 at addresses 100 to 103.
  machine.vram.CpuWrite32(8, 0x44332211);
  EXPECT_EQ(At(0, 8), 0x11);
  EXPECT_EQ(At(1, 8), 0x22);
  EXPECT_EQ(At(2, 8), 0x33);
  EXPECT_EQ(At(3, 8), 0x44);

  Unchain();
  MapMask(0x02);
  machine.vram.CpuWrite32(100, 0x44332211);
  EXPECT_EQ(At(1, 100), 0x11);
  EXPECT_EQ(At(1, 103), 0x44);
  machine.vram.CpuWrite16(0xFFFF, 0xBBAA);  // wraps inside the window
  EXPECT_EQ(At(1, 0xFFFF), 0xAA);
  EXPECT_EQ(At(1, 0x0000), 0xBB);
}

TEST_F(VideoMemoryTest, BlockWriteEqualsByteWritesInEveryAddressingMode) {
  std::vector<uint8_t> data(700);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 5);
  struct Case {
    uint8_t memory_mode;
    uint8_t mask;
  };
  const Case cases[] = {{0x0E, 0x0F}, {0x0E, 0x05}, {0x06, 0x0F}, {0x06, 0x0C}, {0x02, 0x0F}};
  for (const Case& c : cases) {
    Sequencer(0x04, c.memory_mode);
    MapMask(c.mask);
    machine.vram.Clear();
    // The block starts 256 bytes before the window's end, so the other 444 bytes wrap round to
    // offset 0; the cast makes the byte writes wrap likewise.
    for (size_t i = 0; i < data.size(); ++i)
      machine.vram.CpuWrite8(static_cast<uint16_t>(0xFF00 + i), data[i]);
    // Held by value, so it survives the Clear that follows.
    const auto expected = machine.vram.Planes();
    machine.vram.Clear();
    machine.vram.CpuWriteBlock(0xFF00, data.data(), data.size());
    EXPECT_TRUE(machine.vram.Planes() == expected)
        << "memory mode " << int{c.memory_mode} << " mask " << int{c.mask};
  }
}

TEST_F(VideoMemoryTest, UnchainedReadsFollowTheReadMapSelect) {
  Unchain();
  for (int p = 0; p < 4; ++p) {
    MapMask(static_cast<uint8_t>(1 << p));
    machine.vram.CpuWrite8(77, static_cast<uint8_t>(0x50 + p));
  }
  for (int p = 0; p < 4; ++p) {
    machine.Out8(0x3CE, 0x04);
    machine.Out8(0x3CF, static_cast<uint8_t>(p));
    EXPECT_EQ(machine.vram.CpuRead8(77), 0x50 + p);
  }
}

TEST_F(VideoMemoryTest, TextModeWritesCharactersAndAttributesToPlanesZeroAndOne) {
  SetMode(0x03);
  // Even offset 0x20 goes to plane 0 and odd offset 0x21 to plane 1, both at address 0x20.
  machine.vram.CpuWrite16(0x20, 0x1F41);  // 'A', white on blue
  EXPECT_EQ(At(0, 0x20), 0x41);
  EXPECT_EQ(At(1, 0x20), 0x1F);
  EXPECT_EQ(At(0, 0x21), 0x00);
}

TEST_F(VideoMemoryTest, BiosModeSetClearsVideoMemoryUnlessAskedToKeepIt) {
  machine.vram.CpuWrite8(5, 9);
  pc::CpuFrame keep;
  // 0x93 is mode 0x13 with bit 7 set, which asks the BIOS to leave video memory alone.
  keep.eax = 0x93;
  machine.Interrupt(pc::Pc::kVideoBiosVector, keep);
  EXPECT_EQ(machine.vram.CpuRead8(5), 9);
  SetMode(0x13);
  EXPECT_EQ(machine.vram.CpuRead8(5), 0);
}

}  // namespace
