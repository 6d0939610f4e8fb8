#include "host/offline/shutter_blend.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/offline/frame_clock.h"

namespace host {
namespace {

pc::Picture Flat(uint8_t value) {
  pc::Picture p;
  p.rgb.fill(value);
  return p;
}

// Collects the frames, and optionally stops after a number of them.
struct Frames {
  std::vector<pc::Picture> got;
  ShutterBlend::Emit emit() {
    return [this](const pc::Picture& p) {
      got.push_back(p);
      return true;
    };
  }
};

constexpr uint32_t kFps = 60;
const uint64_t kFrame = FrameStartClock(1, kFps);  // 19886 clocks

// The rule, in real numbers: the root of the time-weighted mean of squares,
// to the nearest value.
int Expected(std::initializer_list<std::pair<int, double>> value_and_share) {
  double sum = 0;
  for (const auto& [v, share] : value_and_share) sum += share * v * v;
  return static_cast<int>(std::lround(std::sqrt(sum)));
}

TEST(ShutterBlend, PicturesOfAWholeFrameEachComeOutUnchanged) {
  ShutterBlend blend(kFps);
  Frames out;
  pc::Picture ramp;
  for (size_t i = 0; i < ramp.rgb.size(); ++i) ramp.rgb[i] = static_cast<uint8_t>(i * 13);
  for (uint64_t k = 0; k < 5; ++k) {
    const pc::Picture& p = k % 2 ? ramp : Flat(static_cast<uint8_t>(k * 50));
    ASSERT_TRUE(blend.Add(p, FrameStartClock(k, kFps), FrameStartClock(k + 1, kFps), out.emit()));
    ASSERT_EQ(out.got.size(), k + 1) << "a frame as soon as its time is covered";
    EXPECT_TRUE(out.got.back().rgb == p.rgb) << "frame " << k;
  }
  ASSERT_TRUE(blend.Flush(out.emit()));
  EXPECT_EQ(out.got.size(), 5u) << "no partial frame is left";
}

TEST(ShutterBlend, APictureCountsByTheTimeItIsShownWithinTheFrame) {
  const struct {
    int a, b;        // the two pictures' value
    uint64_t split;  // where the second begins, in clocks into the frame
  } cases[] = {
      {0, 255, kFrame / 2}, {255, 0, kFrame / 2}, {100, 200, kFrame / 2}, {0, 255, kFrame / 4},
      {40, 41, kFrame / 3}, {77, 77, kFrame / 5}, {0, 1, kFrame / 2},     {255, 254, 1},
  };
  for (const auto& c : cases) {
    ShutterBlend blend(kFps);
    Frames out;
    ASSERT_TRUE(blend.Add(Flat(static_cast<uint8_t>(c.a)), 0, c.split, out.emit()));
    EXPECT_TRUE(out.got.empty());
    ASSERT_TRUE(blend.Add(Flat(static_cast<uint8_t>(c.b)), c.split, kFrame, out.emit()));
    ASSERT_EQ(out.got.size(), 1u);
    const double share = static_cast<double>(c.split) / static_cast<double>(kFrame);
    const int expected = Expected({{c.a, share}, {c.b, 1 - share}});
    EXPECT_EQ(out.got[0].rgb[0], expected) << c.a << " then " << c.b << " at " << c.split;
    EXPECT_TRUE(out.got[0].rgb == Flat(static_cast<uint8_t>(expected)).rgb);
  }
}

// 70.086 refreshes a second into 60 frames: every refresh reaches a frame,
// none is dropped, and a frame is made of the refreshes it overlaps.
TEST(ShutterBlend, RefreshesAtTheDisplaysRateMakeEveryFrameFromTheOnesWithinIt) {
  ShutterBlend blend(kFps);
  Frames out;
  constexpr uint64_t kRefreshes = 351;  // five seconds and a little
  std::vector<double> seen(kRefreshes, 0.0);
  for (uint64_t r = 0; r < kRefreshes; ++r) {
    // Each refresh's value says which it is.
    ASSERT_TRUE(blend.Add(Flat(static_cast<uint8_t>(r % 2 ? 200 : 0)), pc::RefreshClock::At(r),
                          pc::RefreshClock::At(r + 1), out.emit()));
  }
  const uint64_t end = pc::RefreshClock::At(kRefreshes);
  ASSERT_EQ(out.got.size(), end / kFrame) << "the whole frames";
  for (uint64_t k = 0; k < out.got.size(); ++k) {
    const uint64_t from = FrameStartClock(k, kFps), to = FrameStartClock(k + 1, kFps);
    double bright = 0;  // the share of odd refreshes in the frame
    for (uint64_t r = 0; r < kRefreshes; ++r) {
      const uint64_t a = std::max(from, pc::RefreshClock::At(r));
      const uint64_t b = std::min(to, pc::RefreshClock::At(r + 1));
      if (b > a && r % 2) bright += static_cast<double>(b - a) / static_cast<double>(to - from);
    }
    EXPECT_NEAR(out.got[k].rgb[0], Expected({{200, bright}}), 1) << "frame " << k;
  }
  ASSERT_TRUE(blend.Flush(out.emit()));
  EXPECT_EQ(out.got.size(), end / kFrame + 1) << "the last, partial frame";
}

TEST(ShutterBlend, ThePartialLastFrameBlendsOverThePartCovered) {
  ShutterBlend blend(kFps);
  Frames out;
  ASSERT_TRUE(blend.Add(Flat(10), 0, kFrame + kFrame / 4, out.emit()));
  ASSERT_TRUE(blend.Add(Flat(250), kFrame + kFrame / 4, kFrame + kFrame / 2, out.emit()));
  ASSERT_EQ(out.got.size(), 1u);
  ASSERT_TRUE(blend.Flush(out.emit()));
  ASSERT_EQ(out.got.size(), 2u);
  EXPECT_EQ(out.got[1].rgb[0], Expected({{10, 0.5}, {250, 0.5}}));
  ASSERT_TRUE(blend.Flush(out.emit()));
  EXPECT_EQ(out.got.size(), 2u) << "nothing is left for a second flush";
}

// The sink form: one picture per refresh in, frames of 1/fps out, with all
// the sound in the order it came.
class Recording final : public FrameSink {
 public:
  bool Begin(uint32_t, std::string&) override { return true; }
  bool Frame(const pc::Picture&, const std::vector<int16_t>& audio, std::string&) override {
    ++frames;
    sound.insert(sound.end(), audio.begin(), audio.end());
    return true;
  }
  bool Finish(std::string&) override { return finished = true; }
  void Abandon() override {}
  int frames = 0;
  bool finished = false;
  std::vector<int16_t> sound;
};

TEST(ShutterSink, FramesOfOneFpsFromRefreshesWithAllTheirSound) {
  auto recording = std::make_unique<Recording>();
  Recording& got = *recording;
  std::unique_ptr<FrameSink> sink = MakeShutterSink(std::move(recording), 30);
  std::string error;
  ASSERT_TRUE(sink->Begin(44100, error));
  std::vector<int16_t> sent;
  constexpr int kRefreshes = 140;  // two seconds less a little
  for (int r = 0; r < kRefreshes; ++r) {
    const std::vector<int16_t> audio(4, static_cast<int16_t>(r));
    sent.insert(sent.end(), audio.begin(), audio.end());
    ASSERT_TRUE(sink->Frame(Flat(static_cast<uint8_t>(r)), audio, error));
  }
  ASSERT_TRUE(sink->Finish(error));
  EXPECT_TRUE(got.finished);
  EXPECT_EQ(got.frames, 60) << "59 whole frames and the partial last one";
  EXPECT_EQ(got.sound, sent);
}

}  // namespace
}  // namespace host
