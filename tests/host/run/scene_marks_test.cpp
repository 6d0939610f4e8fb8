// The timeline's scene marks against the program's own rules (the fade
// envelopes, the object sets, the title cards) and the song's seconds
// against the music timer as the machine runs it.
#include "host/run/scene_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/timeline.h"
#include "host/run/run_core.h"
#include "host/run/scene_time.h"
#include "raytrace/scene_sets.h"

namespace host {
namespace {

TEST(SceneMarks, SceneAtNamesTheScenePlayingAtEachMoment) {
  const struct {
    double t;
    const char* name;
  } cases[] = {
      {0.0, "red ground and mirror ball"},
      {126 / 64.0 - 1e-9, "red ground and mirror ball"},
      {126 / 64.0, "title card"},  // "k y v"
      {2.5, "red ground and mirror ball"},
      {4.0, "tunnel"},
      {6.0, "title card"},  // the presentation's name, over the tunnel
      {6.5, "tunnel"},
      {9.0, "ground"},  // began after the tunnel
      {10.0, "ground"},
      {12.5, "golden rings"},
      {15.0, "warps"},
      {17.5, "plasma"},
      {18.0, "greetings"},
      {20.0, "plasma"},
      {21.0, "pillars in fog"},
      {27.9, "pillars in fog"},
      {-0.5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(SceneAt(c.t)), c.name) << c.t;
  EXPECT_EQ(SceneIndexAt(-0.5), -1);
}

TEST(SceneMarks, MarksAreInOrderOfStartAndEachEndsAfterItBegins) {
  const auto& marks = SceneMarks();
  ASSERT_EQ(marks.size(), 10u);
  for (size_t i = 0; i < marks.size(); ++i) {
    EXPECT_LT(marks[i].start, marks[i].end) << marks[i].name;
    if (i) {
      EXPECT_LE(marks[i - 1].start, marks[i].start) << marks[i].name;
    }
  }
}

const SceneMark& Mark(std::string_view name, int nth = 0) {
  for (const SceneMark& m : SceneMarks()) {
    if (m.name == name && nth-- == 0) return m;
  }
  ADD_FAILURE() << "no mark " << name;
  return SceneMarks().front();
}

// A layer is marked exactly while its strength is above 0.
TEST(SceneMarks, LayerMarksSpanTheirFadeEnvelopes) {
  const struct {
    const char* name;
    q2::FadeEnvelope envelope;
  } cases[] = {
      {"tunnel", q2::kWarpTunnelFade},
      {"ground", q2::kGroundPlaneFade},
      {"warps", q2::kShadedWarpsFade},
      {"plasma", q2::kPlasmaFade},
  };
  for (const auto& c : cases) {
    const SceneMark& m = Mark(c.name);
    EXPECT_EQ(m.kind, SceneMark::Kind::kLayer);
    const auto f = [&](double t) { return q2::FadeStrength(c.envelope, static_cast<float>(t)); };
    EXPECT_EQ(f(m.start), 0) << c.name;
    EXPECT_GT(f(std::nextafter(static_cast<float>(m.start), 100.0f)), 0) << c.name;
    EXPECT_GT(f(std::nextafter(static_cast<float>(m.end), 0.0f)), 0) << c.name;
    EXPECT_EQ(f(m.end), 0) << c.name;
  }
}

// Each raytraced mark holds the object set the program loads over its span.
TEST(SceneMarks, RaytracedMarksFollowTheObjectSets) {
  pc::Pc machine{pc::PcConfig{}};
  q2::Intro intro(machine);
  const char* names[] = {"red ground and mirror ball", "golden rings", "pillars in fog"};
  for (size_t set = 0; set < 3; ++set) {
    const SceneMark& m = Mark(names[set]);
    EXPECT_EQ(m.kind, SceneMark::Kind::kRaytraced);
    const q2::SceneSet& expected = q2::kSceneSets[set];
    for (const float t :
         {static_cast<float>(m.start), std::nextafter(static_cast<float>(m.end), 0.0f)}) {
      intro.raytrace.FogRipple = 0xFF;
      q2::LoadSceneSet(intro.raytrace, t);
      EXPECT_EQ(intro.raytrace.LastObject, expected.LastObject) << names[set] << " at " << t;
      EXPECT_EQ(intro.raytrace.FirstCylinder, expected.FirstCylinder) << names[set] << " at " << t;
      EXPECT_EQ(intro.raytrace.FogRipple, expected.FogRipple) << names[set] << " at " << t;
    }
  }
}

TEST(SceneMarks, TitleCardsSpanTheirRows) {
  // m = Trunc(t * 64) from 126 to 159, then from 384 to 415.
  EXPECT_EQ(Mark("title card", 0).start, 126 / 64.0);
  EXPECT_EQ(Mark("title card", 0).end, 160 / 64.0);
  EXPECT_EQ(Mark("title card", 1).start, 6.0);
  EXPECT_EQ(Mark("title card", 1).end, 6.5);
  EXPECT_EQ(Mark("title card", 0).kind, SceneMark::Kind::kTitleCard);
}

TEST(SceneMarks, NoSecondsBeforeTheMusicStarts) {
  EXPECT_EQ(SecondsPerPattern(q2::MusicState{}), 0);
}

// Seconds of machine time against the song ticks the timer counted in them.
TEST(SceneMarks, SecondsPerPatternIsTheSongAsTheMachinePlaysIt) {
  RunCore core(MachineSetup{}, RunCore::Console::kKept);
  ASSERT_TRUE(core.Start({}));
  const double seconds = SecondsPerPattern(core.intro().music);
  EXPECT_NEAR(seconds, 7.68, 0.01);  // speed 6, tempo 125, on a timer at 1000.15 Hz
  const uint64_t t0 = core.machine().Now();
  const int32_t ticks0 = core.intro().music.MusicTickCount;
  while (core.machine().Now() - t0 < 20 * pc::MachineClock::kHz) ASSERT_TRUE(core.Step());
  const double elapsed = double(core.machine().Now() - t0) / pc::MachineClock::kHz;
  const double ticks = core.intro().music.MusicTickCount - ticks0;
  EXPECT_NEAR(ticks, elapsed / seconds * kTicksPerPattern, 1.0);
}

}  // namespace
}  // namespace host
