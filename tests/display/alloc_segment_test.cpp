#include "display/alloc_segment.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace q2 {
namespace {

TEST(AllocSegment, GivesDistinctBlocksAtOffsetZero) {
  testing::TestMachine m;
  const uint32_t free_before = m.machine.heap.FreeBytes();
  uint8_t* a = AllocSegment(m.machine);
  uint8_t* b = AllocSegment(m.machine);
  EXPECT_NE(a, b);
  EXPECT_EQ(m.machine.heap.LinearOf(a) % 16, 0u);
  EXPECT_EQ(m.machine.heap.LinearOf(b) % 16, 0u);
  EXPECT_EQ(m.machine.heap.LinearOf(b) - m.machine.heap.LinearOf(a), 65536u);
  // The default heap starts 8 bytes off a paragraph: one padding block, then two whole blocks.
  EXPECT_EQ(free_before - m.machine.heap.FreeBytes(), 8u + 2 * 65536u);
}

}  // namespace
}  // namespace q2
