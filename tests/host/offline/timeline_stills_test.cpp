// Stills at known moments of the presentation, rendered offline and checked
// on the raw scanout: the timeline's layers show up where and when it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "host/offline/offline_renderer.h"

namespace host {
namespace {

// Keeps the last picture of a run.
class LastPicture final : public FrameSink {
 public:
  bool Begin(uint32_t, std::string&) override { return true; }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>&, std::string&) override {
    last = picture;
    ++frames;
    return true;
  }
  bool Finish(std::string&) override { return true; }
  void Abandon() override {}
  pc::Picture last;
  uint64_t frames = 0;
};

// The 160 x 100 composed picture as the scanout shows it: pixel (x, y) is
// dots 2x and 2x + 1 of scan lines 48 + 3y .. 50 + 3y, its red, green and
// blue lines. A line's level is the strongest channel of its dot, so a
// white pixel has all six levels high and a coloured one only some.
struct ShownImage {
  static constexpr int kWidth = 160, kHeight = 100, kFirstLine = 48;
  std::array<std::array<uint8_t, 6>, kWidth * kHeight> levels{};

  explicit ShownImage(const pc::Picture& p) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        auto& l = levels[size_t(y) * kWidth + x];
        for (int line = 0; line < 3; ++line) {
          for (int dot = 0; dot < 2; ++dot) {
            const size_t at =
                (size_t(kFirstLine + 3 * y + line) * pc::Picture::kWidth + 2 * x + dot) * 3;
            l[size_t(line * 2 + dot)] = std::max({p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]});
          }
        }
      }
    }
  }
  double Mean(int x, int y) const {
    const auto& l = levels[size_t(y) * kWidth + x];
    return std::accumulate(l.begin(), l.end(), 0.0) / 6;
  }
  bool White(int x, int y) const {
    const auto& l = levels[size_t(y) * kWidth + x];
    return *std::min_element(l.begin(), l.end()) >= 150;
  }
  template <typename Test>
  double Fraction(Test test, int y0 = 0, int y1 = kHeight, int x0 = 0, int x1 = kWidth) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += test(x, y);
    }
    return double(n) / ((y1 - y0) * (x1 - x0));
  }
  double WhiteFraction(int y0, int y1, int x0, int x1) const {
    return Fraction([this](int x, int y) { return White(x, y); }, y0, y1, x0, x1);
  }
  double LitFraction(double level, int y0 = 0, int y1 = kHeight) const {
    return Fraction([&](int x, int y) { return Mean(x, y) > level; }, y0, y1);
  }
};

pc::Picture StillAt(double t, double settle = 0.25, int fps = 30) {
  LastPicture sink;
  OfflineRun run;
  run.fps = static_cast<uint32_t>(fps);
  run.from = std::max(0.0, t - settle);
  run.to = t;
  const OfflineOutcome outcome = RunFramesOffline(run, sink);
  EXPECT_TRUE(outcome.error.empty()) << outcome.error;
  EXPECT_GT(sink.frames, 0u);
  return sink.last;
}

// The cards are white text drawn at y 46 (glyph rows 47..51), centred on
// x 80: white pixels there while the card is up, none half a unit later.
TEST(TimelineStills, TitleCardsShowWhiteTextAroundRow46) {
  const struct {
    double t;
    const char* card;
    int x0, x1;  // the text's columns
  } cases[] = {
      {2.2, "k y v", 66, 95},
      {6.2, "q u e l l o r b i n a d e   2", 15, 145},
  };
  for (const auto& c : cases) {
    const double on = ShownImage(StillAt(c.t)).WhiteFraction(43, 54, c.x0, c.x1);
    const double later = ShownImage(StillAt(c.t + 0.5)).WhiteFraction(43, 54, c.x0, c.x1);
    EXPECT_GT(on, 0.05) << c.card << " at " << c.t;
    EXPECT_LT(later, on / 10) << c.card << " still there at " << c.t + 0.5;
  }
}

TEST(TimelineStills, LayersFillThePictureInTheirWindows) {
  const struct {
    double t;
    const char* what;
    int y0, y1;      // rows that must be lit
    double min_lit;  // fraction of them with a mean level above 8
  } cases[] = {
      {8.0, "tunnel", 0, 100, 0.8},
      {11.0, "ground plane", 50, 100, 0.6},
      {13.0, "rings", 0, 100, 0.2},
      {18.5, "plasma", 0, 100, 0.8},
      {24.0, "ball and pillars", 0, 100, 0.2},
  };
  for (const auto& c : cases) {
    const ShownImage shown(StillAt(c.t));
    EXPECT_GT(shown.LitFraction(8, c.y0, c.y1), c.min_lit) << c.what << " at " << c.t;
  }
}

TEST(TimelineStills, PictureIsBlackAfterTheSongHasFadedOut) {
  LastPicture sink;
  OfflineRun run;
  run.fps = 5;
  const OfflineOutcome outcome = RunFramesOffline(run, sink);
  ASSERT_TRUE(outcome.error.empty()) << outcome.error;
  EXPECT_EQ(outcome.exit_code, 0);
  const ShownImage shown(sink.last);
  EXPECT_LT(shown.LitFraction(32), 0.03);
  EXPECT_EQ(shown.WhiteFraction(0, 100, 0, 160), 0.0);
}

}  // namespace
}  // namespace host
