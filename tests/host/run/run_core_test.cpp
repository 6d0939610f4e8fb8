// The run core every front end drives: set up from the host's options,
// stepped pass by pass, each refresh told with the pass that painted it,
// seeked, ended through the program's own Escape, traced.
#include "host/run/run_core.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/run/scene_time.h"

namespace host {
namespace {

TEST(RunCore, MachineIsFittedAsTheHostOptionsAsk) {
  const struct {
    std::vector<std::string> args;
    MachineSetup setup;
  } cases[] = {
      {{}, {}},
      {{"--mute"}, {.sound_card = false}},
      {{"--cpu", "pentium-100", "--vsync"},
       {.cpu = pc::FindCpuModel("pentium-100"), .wait_for_retrace = true}},
  };
  for (const auto& c : cases) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions(c.args, options, error)) << error;
    const MachineSetup setup = MachineSetupOf(options);
    EXPECT_EQ(setup.sound_card, c.setup.sound_card) << ::testing::PrintToString(c.args);
    EXPECT_EQ(setup.cpu, c.setup.cpu) << ::testing::PrintToString(c.args);
    EXPECT_EQ(setup.wait_for_retrace, c.setup.wait_for_retrace) << ::testing::PrintToString(c.args);
  }
}

// The old seek: the song to the row, the pictures going on; the first pass
// after it traces its floor of rays and no more, as after start-up (a
// deadline left in song ticks held the first raytraced picture for seconds).
TEST(RunCore, JumpPutsTheSongAtTheRowAndTheNextPassTracesItsFloor) {
  RunCore core(MachineSetup{}, RunCore::Console::kKept);
  ASSERT_TRUE(core.Start({"-rmax", "65535"}));
  core.Jump(25.0);
  EXPECT_EQ(core.intro().music.MusicTickCount, 9600);  // order 25, row 0
  EXPECT_EQ(core.SongSceneTime(), SceneClockOfTicks(9600));
  const uint64_t before = core.machine().Now();
  ASSERT_TRUE(core.Step());
  ASSERT_GT(core.intro().raytrace.RayGain, 0.0f);  // a raytraced scene
  EXPECT_EQ(core.LastPass().rays_traced, core.intro().settings.RaysMin);
  EXPECT_LT(core.machine().Now() - before, pc::MachineClock::FromSeconds(0.5));
}

TEST(RunCore, EndRequestEndsTheProgramThroughItsShutdown) {
  RunCore core(MachineSetup{}, RunCore::Console::kKept);
  core.RequestEnd();  // nothing runs yet: nothing to end
  ASSERT_TRUE(core.Start({}, 1.0));
  ASSERT_TRUE(core.Step());
  core.RequestEnd();
  EXPECT_FALSE(core.Step());
  EXPECT_TRUE(core.Ended());
  EXPECT_EQ(core.ExitCode(), 0);
  const uint64_t passes = core.Passes();
  EXPECT_FALSE(core.Step());  // nothing more runs
  EXPECT_EQ(core.Passes(), passes);
}

TEST(RunCore, ProgramEndingInItsStartUpRunsNoPass) {
  RunCore core(MachineSetup{}, RunCore::Console::kKept);
  EXPECT_FALSE(core.Start({"-?"}));
  EXPECT_TRUE(core.Ended());
  EXPECT_FALSE(core.Step());
  EXPECT_EQ(core.Passes(), 0u);
  EXPECT_NE(core.ConsoleText().find("some options:"), std::string::npos) << core.ConsoleText();
}

// A changed picture is start-up's until a pass has painted; after that it
// shows the scene time of the pass running or of the one before it, and
// never goes back in time.
TEST(RunCore, EveryRefreshCarriesTheSceneTimeOfThePassThatPaintedIt) {
  RunCore core(MachineSetup{}, RunCore::Console::kKept);
  struct Seen {
    Refresh refresh;
    uint64_t pass;  // passes complete when it began
  };
  std::vector<Seen> seen;
  core.OnRefresh([&](const Refresh& r) {
    seen.push_back({r, core.Passes()});
    if (r.changed) core.Picture();
  });
  ASSERT_TRUE(core.Start({}, 3.0));
  const size_t startup_refreshes = seen.size();
  const uint64_t first = core.Passes();  // the seek's
  ASSERT_GT(first, 0u);
  std::vector<double> pass_scene = {core.LastPass().scene_clock};  // by pass, from the seek's last
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(core.Step());
    pass_scene.push_back(core.LastPass().scene_clock);
  }
  ASSERT_GT(seen.size(), startup_refreshes + 12);
  double last = 0;
  int changed = 0;
  for (size_t i = startup_refreshes; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    if (!s.refresh.changed) continue;
    ++changed;
    if (!s.refresh.painted_by_pass) {
      EXPECT_EQ(s.pass, 0u) << "refresh " << s.refresh.index;
      continue;
    }
    const double running = pass_scene[s.pass - first + 1];
    const double before = pass_scene[s.pass - first];
    EXPECT_TRUE(s.refresh.scene_time == running || s.refresh.scene_time == before)
        << "refresh " << s.refresh.index << " during pass " << s.pass + 1;
    EXPECT_GE(s.refresh.scene_time, last) << "refresh " << s.refresh.index;
    last = s.refresh.scene_time;
  }
  EXPECT_GT(changed, 6);
}

TEST(RunCore, TraceHasAHeaderAndALinePerPass) {
  RunCore core(MachineSetup{}, RunCore::Console::kKept);
  std::ostringstream trace;
  core.TraceTo(&trace);
  ASSERT_TRUE(core.Start({}, 1.0));
  std::string expected = std::string(kFrameTraceHeader) + "\n";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(core.Step());
    expected += FrameTraceLine(core.LastPass()) + "\n";
  }
  core.RequestEnd();
  EXPECT_FALSE(core.Step());
  expected += FrameTraceLine(core.LastPass()) + "\n";  // the last pass, ended in Shutdown
  EXPECT_FALSE(core.Step());
  EXPECT_EQ(trace.str(), expected);
}

// The program keeps the last traced count in RaysTraced (its debug line
// shows it); a pass whose raytracer is dark (scene 8 on) traced nothing.
TEST(RunCore, PassesWithTheRaytracerDarkRecordNoRays) {
  RunCore core(MachineSetup{}, RunCore::Console::kKept);
  ASSERT_TRUE(core.Start({}, 7.8));
  int traced = 0, dark = 0;
  while (core.LastPass().scene_clock < 8.4f) {
    ASSERT_TRUE(core.Step());
    const PassRecord& pass = core.LastPass();
    if (pass.scene_clock < 7.9f) {
      EXPECT_GT(pass.rays_traced, 0) << "scene " << pass.scene_clock;
      ++traced;
    } else if (pass.scene_clock > 8.1f) {
      EXPECT_EQ(pass.rays_traced, 0) << "scene " << pass.scene_clock;
      EXPECT_GT(core.intro().raytrace.RaysTraced, 0);  // the program's own count untouched
      ++dark;
    }
  }
  EXPECT_GT(traced, 0);
  EXPECT_GT(dark, 10);
}

TEST(RunCore, KeptConsoleTextPassesOnOnlyWhenItSaysSomething) {
  const struct {
    std::string written, shown;
  } cases[] = {
      {"", ""},
      {"\n\n", ""},
      {"\r\n", ""},
      {".vittu..joku kusee..\n", ".vittu..joku kusee..\n"},
      {"\nRuntime error 203: heap overflow\n", "\nRuntime error 203: heap overflow\n"},
  };
  for (const auto& c : cases) {
    RunCore core(MachineSetup{}, RunCore::Console::kKept);
    core.machine().console.Write(c.written);
    ::testing::internal::CaptureStdout();
    core.PassOnConsoleText();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.shown)
        << ::testing::PrintToString(c.written);
  }
}

}  // namespace
}  // namespace host
