#include "driver/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "driver/startup.h"
#include "driver/timeline.h"
#include "layers/greeting_names.h"
#include "layers/text.h"
#include "support/test_machine.h"

namespace q2 {
namespace {

struct FadeCase {
  const char* block;
  FadeEnvelope envelope;
  float t;
  float f;
};

void PrintTo(const FadeCase& c, std::ostream* os) {
  *os << c.block << " at " << c.t;
}

class Fades : public ::testing::TestWithParam<FadeCase> {};

TEST_P(Fades, RiseToTheSplitThenFall) {
  EXPECT_FLOAT_EQ(FadeStrength(GetParam().envelope, GetParam().t), GetParam().f)
      << GetParam().block << " at " << GetParam().t;
}

INSTANTIATE_TEST_SUITE_P(Cases, Fades,
                         ::testing::Values(FadeCase{"tunnel", kWarpTunnelFade, 4.0f, 0},
                                           FadeCase{"tunnel", kWarpTunnelFade, 6.0f, 0.5f},
                                           FadeCase{"tunnel", kWarpTunnelFade, 8.0f, 1},
                                           FadeCase{"tunnel", kWarpTunnelFade, 9.0f, 0.5f},
                                           FadeCase{"tunnel", kWarpTunnelFade, 10.0f, 0},
                                           FadeCase{"tunnel", kWarpTunnelFade, 3.0f, 0},
                                           FadeCase{"ground", kGroundPlaneFade, 10.0f, 1},
                                           FadeCase{"ground", kGroundPlaneFade, 12.0f, 1},
                                           FadeCase{"ground", kGroundPlaneFade, 12.25f, 0.5f},
                                           FadeCase{"shaded", kShadedWarpsFade, 17.25f, 1},
                                           FadeCase{"shaded", kShadedWarpsFade, 16.0f, 0.5f},
                                           FadeCase{"plasma", kPlasmaFade, 17.5f, 0.5f},
                                           FadeCase{"plasma", kPlasmaFade, 19.0f, 1},
                                           FadeCase{"plasma", kPlasmaFade, 20.0f, 0.5f},
                                           FadeCase{"plasma", kPlasmaFade, 25.0f, 0}));

// A machine after start-up, stepped one frame at a time on a clock that only
// moves when the test says.
class MainLoop : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& args) { Startup(m.intro, args); }
  void FrameAt(double patterns) {
    m.intro.music.MusicTickCount = static_cast<int32_t>(patterns * 384 + 0.5);
    RunFrame(m.intro);
  }
  int Frame() {
    try {
      RunFrame(m.intro);
    } catch (const pc::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
  testing::TestMachine m;
};

TEST_F(MainLoop, ObjectSetFollowsTheClock) {
  Start({"-rmax", "10"});
  struct {
    double t;
    int16_t last_object, first_cylinder;
    uint8_t ripple;
  } cases[] = {{0.0, 2, 3, 0}, {9.99, 2, 3, 0}, {10.0, 2, 1, 0}, {19.99, 2, 1, 0}, {20.0, 6, 3, 1}};
  for (const auto& c : cases) {
    FrameAt(c.t);
    EXPECT_EQ(m.intro.raytrace.LastObject, c.last_object) << c.t;
    EXPECT_EQ(m.intro.raytrace.FirstCylinder, c.first_cylinder) << c.t;
    EXPECT_EQ(m.intro.raytrace.FogRipple, c.ripple) << c.t;
  }
}

TEST_F(MainLoop, KeypadPlusSeeksToTheNextPatternInDebugMode) {
  Start({"-debug", "-rmax", "10"});
  m.machine.PressKeyByte(0x4E);
  FrameAt(12.7);
  EXPECT_EQ(m.intro.loop.SceneClock, 13.0f);
  EXPECT_EQ(m.intro.music.MusicTickCount, 4992);
  EXPECT_EQ(m.intro.raytrace.RayDeadline, 4992);
  EXPECT_EQ(m.intro.music.NextOrder, 13);  // taken up on the next song tick
  EXPECT_EQ(m.intro.music.NextRow, 0);
  EXPECT_EQ(m.intro.music.JumpPending, 1);
  EXPECT_TRUE(m.machine.InterruptsEnabled());
}

TEST_F(MainLoop, KeypadMinusStopsAtTheStart) {
  Start({"-debug", "-rmax", "10"});
  m.machine.PressKeyByte(0x4A);
  FrameAt(0.4);
  EXPECT_EQ(m.intro.loop.SceneClock, 0.0f);
  EXPECT_EQ(m.intro.music.MusicTickCount, 0);
  EXPECT_EQ(m.intro.music.NextOrder, 0);
  EXPECT_EQ(m.intro.music.JumpPending, 1);
}

TEST_F(MainLoop, KeypadDoesNothingWithoutDebugMode) {
  Start({"-rmax", "10"});
  m.machine.PressKeyByte(0x4E);
  m.machine.PressKeyByte(0xCE);
  FrameAt(12.7);
  // The song ran on during the frame's work, but no seek moved it to 13.
  EXPECT_GE(m.intro.music.MusicTickCount, 4877);
  EXPECT_LT(m.intro.music.MusicTickCount, 13 * 384);
  EXPECT_EQ(m.intro.keyboard.KeyRingTail, m.intro.keyboard.KeyRingHead);  // drained all the same
}

TEST_F(MainLoop, EscapeEndsThroughShutdownEvenWhilePaused) {
  Start({"-rmax", "10"});
  const pc::InterruptVector keyboard_before = m.intro.keyboard.SavedKeyboardVector;
  for (uint8_t c : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) m.machine.PressKeyByte(c);
  m.machine.PressKeyByte(0x01);
  m.intro.music.MusicTickCount = 5 * 384;
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(m.intro.music.MusicPaused, 1);
  EXPECT_TRUE(m.machine.GetVector(9) == keyboard_before);
}

TEST_F(MainLoop, SongEndEndsThroughShutdown) {
  Start({"-rmax", "10"});
  m.intro.music.SongEnded = 1;
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(m.Console(), "\n\n");
}

TEST_F(MainLoop, AGreetingIsDrawnOnlyWhenTheClocksStepChanges) {
  Start({"-rmax", "0"});  // no rays: the generator serves only the greetings
  FrameAt(18.5);          // PrevSceneClock was 10: a new step, two draws
  Random expected = m.intro.random;
  FrameAt(18.5);  // paused clock: same step, no draw
  EXPECT_EQ(m.intro.random.Next(), expected.Next());
}

TEST_F(MainLoop, GreetingPositionsAreDrawnFromTheSharedGenerator) {
  Start({"-rmax", "0"});
  Random expected = m.intro.random;
  FrameAt(18.5);
  (void)expected.Below(100);
  (void)expected.Below(72);
  EXPECT_EQ(m.intro.random.Next(), expected.Next());
}

// The FrameBuffer after one frame at clock t from a fresh start (no rays).
std::vector<uint8_t> FirstFrameAt(double t, bool paused) {
  testing::TestMachine fresh;
  Startup(fresh.intro, {"-rmax", "0"});
  fresh.intro.music.MusicPaused = paused;
  fresh.intro.music.MusicTickCount = static_cast<int32_t>(t * 384 + 0.5);
  RunFrame(fresh.intro);
  return {fresh.intro.blocks.FrameBuffer, fresh.intro.blocks.FrameBuffer + 64000};
}

// How much brighter rows 46..53 (where the cards and the pause note stand) are in a than in b.
int TextGain(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int gain = 0;
  for (int i = 640 * 46; i < 640 * 54; ++i) gain = std::max(gain, a[i] - b[i]);
  return gain;
}

// The FrameBuffer after the first frame at 18.5, with the shared generator
// stepped `skipped` times beforehand, so the greeting lands elsewhere.
std::vector<uint8_t> GreetingFrame(int skipped) {
  testing::TestMachine fresh;
  Startup(fresh.intro, {"-rmax", "0"});
  for (int i = 0; i < skipped; ++i) (void)fresh.intro.random.Next();
  fresh.intro.music.MusicTickCount = static_cast<int32_t>(18.5 * 384);
  RunFrame(fresh.intro);
  return {fresh.intro.blocks.FrameBuffer, fresh.intro.blocks.FrameBuffer + 64000};
}

TEST(Greetings, ANameFlashesUpOverThePlasma) {
  // Same moment, same plasma; only the name's random position differs, so
  // the two pictures differ exactly where the two names stand.
  const std::vector<uint8_t> a = GreetingFrame(0), b = GreetingFrame(1);
  std::vector<int> rows;  // rows that differ
  int left = 160, right = -1, strongest = 0;
  for (int y = 0; y < 100; ++y) {
    bool differs = false;
    for (int x = 0; x < 160; ++x) {
      for (int c = 1; c < 4; ++c) {
        const int d = std::abs(a[640 * y + 4 * x + c] - b[640 * y + 4 * x + c]);
        if (d == 0) continue;
        differs = true;
        strongest = std::max(strongest, d);
        left = std::min(left, x), right = std::max(right, x);
      }
    }
    if (differs) rows.push_back(y);
  }
  EXPECT_GE(strongest, 8);
  // The differing rows are two lines of text: they fit in two bands of eight.
  ASSERT_FALSE(rows.empty());
  const auto first_gap =
      std::adjacent_find(rows.begin(), rows.end(), [](int p, int q) { return q - p > 1; });
  const int band1 = (first_gap == rows.end() ? rows.back() : *first_gap) - rows.front() + 1;
  EXPECT_LE(band1, 16) << "a name is 8 rows high";
  if (first_gap != rows.end()) {
    EXPECT_LE(rows.back() - *(first_gap + 1) + 1, 8);
  }
  // At least one name's width: "umberlan" is the name for 18.5.
  EXPECT_EQ(GreetingNames[16], "umberlan");
  EXPECT_GE(right - left + 1, TextWidth(GreetingNames[16]) - 2);
}

TEST(TitleCards, ShowExactlyInTheirWindows) {
  // Pairs of nearby clocks, one just inside a card's window and one just outside.
  const std::pair<double, double> inside_outside[] = {
      {126 / 64.0, 125 / 64.0}, {159 / 64.0, 160 / 64.0}, {6.0, 383 / 64.0}, {415 / 64.0, 6.5}};
  for (const auto& [inside, outside] : inside_outside) {
    EXPECT_GT(TextGain(FirstFrameAt(inside, false), FirstFrameAt(outside, false)), 10)
        << inside << " vs " << outside;
  }
}

TEST(PauseNote, IsDrawnWhilePaused) {
  EXPECT_GT(TextGain(FirstFrameAt(3.0, true), FirstFrameAt(3.0, false)), 10);
  EXPECT_EQ(TextGain(FirstFrameAt(3.0, false), FirstFrameAt(3.0, false)), 0);
}

}  // namespace
}  // namespace q2
