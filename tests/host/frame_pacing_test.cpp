#include "host/frame_pacing.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(FramePacing, AudioQueueKeepsTheLatencyBound) {
  const struct {
    double frame_seconds;
    uint32_t rate_hz;
  } cases[] = {{1.0 / 70, 44100}, {1.0 / 60, 44100}, {1.0 / 200, 22050}, {0.0, 44100}};
  for (const auto& c : cases) {
    const double target = AudioQueueTarget(c.frame_seconds, c.rate_hz);
    // Worst case: the queue at its target, one frame added, the device's buffer full.
    const double latency = target + c.frame_seconds + double(kAudioDeviceFrames) / c.rate_hz;
    EXPECT_LE(latency, kMaxAudioLatencySeconds + 1e-12) << c.frame_seconds;
    EXPECT_GE(target, kMinAudioQueueSeconds);
  }
  // Long frames cannot keep the bound; the queue still never runs dry first.
  EXPECT_EQ(AudioQueueTarget(0.1, 44100), kMinAudioQueueSeconds);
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
