// A block write must leave the planes exactly as the same bytes written one by
// one, including the plane bytes it does not reach.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"

namespace {

struct BlockWriteTest : ::testing::Test {
  pc::Pc machine;

  BlockWriteTest() {
    pc::CpuFrame frame;
    frame.eax = 0x13;
    machine.Interrupt(pc::Pc::kVideoBiosVector, frame);
  }
  void Sequencer(uint8_t index, uint8_t value) {
    machine.Out8(0x3C4, index);
    machine.Out8(0x3C5, value);
  }
  // Every plane byte distinct from what the block writes, so a byte written
  // where it should not be shows.
  void FillPlanes() {
    auto& planes = machine.vram.Planes();
    for (unsigned p = 0; p < 4; ++p) {
      for (unsigned a = 0; a < pc::VideoMemory::kPlaneSize; ++a) {
        planes[p][a] = static_cast<uint8_t>(0x80 | ((a * 3 + p) & 0x7F));
      }
    }
  }
};

TEST_F(BlockWriteTest, OverWrittenPlanesEqualsByteWritesForEveryStartAndLength) {
  std::vector<uint8_t> data(33000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 37 + 5) & 0x7F);
  struct Case {
    uint8_t memory_mode, mask;
    uint16_t offset;
    size_t count;
  };
  const Case cases[] = {
      {0x0E, 0x0F, 0x1400, 32000},  // chained, whole groups from a plane boundary
      {0x0E, 0x0F, 0x0000, 4},     {0x0E, 0x0F, 0x0010, 23},   // part of a group at the end
      {0x0E, 0x0F, 0x0001, 64},                                // not on a plane boundary
      {0x0E, 0x0F, 0xFFF0, 40},                                // runs past the window's end
      {0x0E, 0x0F, 0x8004, 33000}, {0x0E, 0x07, 0x0000, 100},  // not every plane enabled
      {0x06, 0x0C, 0xFFF0, 40},    {0x06, 0x0F, 0x1234, 5000},
  };
  for (const Case& c : cases) {
    Sequencer(0x04, c.memory_mode);
    Sequencer(0x02, c.mask);
    FillPlanes();
    for (size_t i = 0; i < c.count; ++i)
      machine.vram.CpuWrite8(static_cast<uint16_t>(c.offset + i), data[i]);
    const auto expected = machine.vram.Planes();
    FillPlanes();
    machine.vram.CpuWriteBlock(c.offset, data.data(), c.count);
    const auto& planes = machine.vram.Planes();
    for (unsigned p = 0; p < 4; ++p) {
      for (unsigned a = 0; a < pc::VideoMemory::kPlaneSize; ++a) {
        ASSERT_EQ(planes[p][a], expected[p][a])
            << "memory mode " << int{c.memory_mode} << " mask " << int{c.mask} << " offset "
            << c.offset << " count " << c.count << ": plane " << p << " address " << a;
      }
    }
  }
}

}  // namespace
