#include "host/live/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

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

// The sleep between two moments that need the window: until the next step
// of what is heard is expected, polled for once it is overdue, never so long
// that a stopped device goes unnoticed.
TEST(FramePacing, SleepLastsUntilTheNextMomentIsExpectedToBeHeard) {
  const auto ms = [](double t) { return pc::MachineClock::FromSeconds(t / 1000); };
  const struct {
    uint64_t heard, due;
    double since_step, sleep;
  } cases[] = {
      {ms(100), ms(100), 0.0, 0.0},         // due now
      {ms(100), ms(90), 0.0, 0.0},          // overdue
      {ms(100), ms(120), 0.0, 0.020},       // the wall clock: exactly
      {ms(100), ms(120), 0.008, 0.012},     // a device's step began 8 ms ago
      {ms(100), ms(120), 0.030, 0.001},     // its next step is late: poll
      {ms(100), ms(1100), 0.0, 0.05},       // far ahead: look again in 50 ms
      {0, ms(100), 0.5, kStepPollSeconds},  // a device that has not started
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(PaceWaitSeconds(c.heard, c.due, c.since_step), c.sleep,
                1e-6)  // a PIT clock is 0.84 us
        << c.heard << " " << c.due << " " << c.since_step;
  }
}

// A device has stopped after a second without taking sound; a new stream
// that takes its first buffers and then waits for its server gets five.
TEST(FramePacing, AudioDeviceStopsAfterASecondWithoutTakingSoundAStartingOneAfterFive) {
  struct Look {
    double taken, now;
    bool playing;
  };
  const struct {
    const char* what;
    std::vector<Look> looks;
  } cases[] = {
      {"plays on", {{0, 0, true}, {0.3, 0.3, true}, {1.3, 1.3, true}, {2.0, 2.0, true}}},
      {"stops", {{0, 0, true}, {0.5, 0.5, true}, {0.5, 1.4, true}, {0.5, 1.6, false}}},
      {"takes its first buffers, then waits 2 s for the server",
       {{0, 0, true},
        {0.035, 0.01, true},
        {0.035, 2.0, true},
        {0.06, 2.1, true},
        {1.0, 3.0, true}}},
      {"never starts", {{0, 0, true}, {0, 4.9, true}, {0, 5.1, false}}},
      {"starts, then waits too long", {{0, 0, true}, {0.035, 0.1, true}, {0.035, 5.2, false}}},
      {"a host stall: the device took all it had meanwhile",
       {{0, 0, true}, {0.5, 0.5, true}, {0.56, 3.0, true}, {0.56, 3.5, true}}},
  };
  for (const auto& c : cases) {
    AudioStallWatch watch;
    for (const Look& look : c.looks) {
      EXPECT_EQ(watch.Playing(look.taken, look.now), look.playing) << c.what << " at " << look.now;
    }
  }
}

}  // namespace
}  // namespace host
