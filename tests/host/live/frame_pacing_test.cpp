#include "host/live/frame_pacing.h"

#include <gtest/gtest.h>

#include "pc/machine_clock.h"

namespace host {
namespace {

// What is heard lags the end of the sound handed over by the queue and the
// device's own buffer; the next pass waits while the machine is more than
// the lead ahead of it.
TEST(FramePacing, HeardTimeLagsTheSoundByTheQueueAndTheDeviceBuffer) {
  const uint64_t second = pc::MachineClock::kHz;
  const double device = double(kAudioDeviceFrames) / 44100;
  EXPECT_EQ(HeardMachineTime(10 * second, 0.0, 44100),
            10 * second - pc::MachineClock::FromSeconds(device));
  EXPECT_EQ(HeardMachineTime(10 * second, 0.1, 44100),
            10 * second - pc::MachineClock::FromSeconds(0.1 + device));
  EXPECT_EQ(HeardMachineTime(100, 1.0, 44100), 0u);  // not before the start
  const uint64_t lead = pc::MachineClock::FromSeconds(kMachineLeadSeconds);
  EXPECT_TRUE(MayRunPass(second + lead, second, lead));
  EXPECT_FALSE(MayRunPass(second + lead + 1, second, lead));
}

TEST(FramePacing, WallClockWaitsForEachFrameAndForgivesLongStalls) {
  WallPacer pacer;
  const double frame = 1.0 / 70;
  EXPECT_DOUBLE_EQ(pacer.WaitSeconds(frame, 0.002), frame - 0.002);      // ahead: wait
  EXPECT_DOUBLE_EQ(pacer.WaitSeconds(2 * frame, 2 * frame + 0.1), 0.0);  // a bit late: no wait
  // A short lag is caught up: the next frame is not waited for either.
  EXPECT_DOUBLE_EQ(pacer.WaitSeconds(3 * frame, 2 * frame + 0.1), 0.0);
  // A stall of a second is forgiven instead of raced through.
  EXPECT_DOUBLE_EQ(pacer.WaitSeconds(4 * frame, 4 * frame + 1.0), 0.0);
  EXPECT_NEAR(pacer.WaitSeconds(5 * frame, 4 * frame + 1.0), frame, 1e-12);
}

}  // namespace
}  // namespace host
