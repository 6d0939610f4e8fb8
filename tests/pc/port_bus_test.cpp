/*
 * Checks how port accesses reach devices, how interrupts are delivered and how the heap hands out
 * memory. A small device that returns its own port number shows where an access went. The
 * interrupt tests install handlers without captures, so their results go through static variables
 * or the context pointer.
 */
#include "pc/port_bus.h"

#include <gtest/gtest.h>

#include "pc/pc.h"

namespace pc {
namespace {

class Latch : public PortDevice {
 public:
  uint8_t Read(uint16_t port) override { return static_cast<uint8_t>(port); }
  void Write(uint16_t port, uint8_t value) override { last = {port, value}; }
  std::pair<uint16_t, uint8_t> last{};
};

TEST(PortBus, UnclaimedPortsReadAllOnesAndIgnoreWrites) {
  PortBus bus;
  EXPECT_EQ(bus.In8(0x300), 0xFF);
  EXPECT_EQ(bus.In16(0x300), 0xFFFF);
  bus.Out8(0x300, 1);
  // The second byte of this word lies beyond the last port, 0xFFFF.
  bus.Out16(0xFFFF, 1);
}

TEST(PortBus, DispatchesByPortAndSplitsWordsLowByteFirst) {
  PortBus bus;
  Latch latch;
  bus.Claim(0x310, 2, &latch);
  EXPECT_EQ(bus.In8(0x311), 0x11);
  // Port 0x310 supplies the low byte 0x10 and port 0x311 the high byte 0x11.
  EXPECT_EQ(bus.In16(0x310), 0x1110);
  bus.Out16(0x310, 0xBEEF);
  EXPECT_EQ(latch.last, (std::pair<uint16_t, uint8_t>{0x311, 0xBE}));
  bus.Release(0x310, 2);
  EXPECT_EQ(bus.In8(0x311), 0xFF);
}

TEST(Interrupts, HandlersRunWithInterruptsOffAndRestoreTheFlag) {
  Pc pc;
  static bool seen_flag;
  pc.SetVector(
      0x60,
      {[](void* c, CpuFrame&) { seen_flag = static_cast<Pc*>(c)->InterruptsEnabled(); }, &pc});
  seen_flag = true;
  pc.Interrupt(0x60);
  EXPECT_FALSE(seen_flag);
  EXPECT_TRUE(pc.InterruptsEnabled());
  pc.Interrupt(0x61);  // an empty vector returns at once
}

TEST(Interrupts, AnIrqWaitsForItsEndOfInterrupt) {
  Pc pc;
  static int calls;
  calls = 0;
  pc.SetVector(8, {[](void*, CpuFrame&) { ++calls; }, nullptr});  // forgets the EOI
  pc.RequestIrq(0);
  pc.RequestIrq(0);
  // The second request waits, because the first is still in service.
  EXPECT_EQ(calls, 1);
  pc.Out8(0x20, 0x20);
  pc.ServePendingIrqs();
  EXPECT_EQ(calls, 2);
}

TEST(Heap, RoundsToEightBytesAndReportsWhatIsLeft) {
  Heap heap({.base_linear = 0x1000, .end_linear = 0x1000 + 64});
  EXPECT_NE(heap.TryAllocate(1), nullptr);
  // One byte takes up 8, leaving 64 - 8 = 56.
  EXPECT_EQ(heap.FreeBytes(), 56u);
  EXPECT_NE(heap.TryAllocate(56), nullptr);
  EXPECT_EQ(heap.TryAllocate(1), nullptr);
  EXPECT_EQ(heap.NextFreeLinear(), 0x1040u);
}

}  // namespace
}  // namespace pc
