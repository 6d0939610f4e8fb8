// The run core's exact seek between passes: wherever the machine stands
// (before the target, past it, after keys changed its course), a seek gives
// the pictures and sound of a run started at the target, which is the
// whole run's stretch from there; a seek to a shown refresh's moment shows
// that refresh's picture again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver/state_set.h"
#include "host/run/run_core.h"
#include "pc/refresh_clock.h"
#include "pc/state_stream.h"

namespace host {
namespace {

// What a front end takes from the core after a seek: each changed picture
// (digest, with its time from the output's start) and the sound.
struct Output {
  std::vector<uint64_t> pictures;
  std::vector<uint64_t> times;
  std::vector<int16_t> sound;
  bool operator==(const Output&) const = default;
};

class Recorded {
 public:
  Recorded() : core_(MachineSetup{}, RunCore::Console::kKept) {
    core_.KeepStates(q2::StateSet::kNativeBudget);
    core_.OnRefresh([this](const Refresh& r) {
      if (!r.changed || !r.painted_by_pass) return;  // start-up's pictures are no seek's
      out_.pictures.push_back(pc::Fnv1a64(core_.Picture()->rgb));
      out_.times.push_back(r.time - core_.OutputStart());
    });
  }

  RunCore& core() { return core_; }

  // Forgets the output so far (before a seek).
  void Clear() { out_ = {}; }
  // The output since Clear (a seek's: the moment's picture and what followed
  // in its last pass) and of `passes` passes more.
  Output Take(int passes) {
    out_.sound = core_.machine().audio.samples;
    core_.machine().audio.samples.clear();
    for (int i = 0; i < passes; ++i) {
      std::vector<int16_t> s;
      EXPECT_TRUE(core_.Step());
      core_.machine().audio.TakeAll(s);
      out_.sound.insert(out_.sound.end(), s.begin(), s.end());
    }
    return out_;
  }

  void RunTo(double scene) {
    while (core_.LastPass().scene_clock < scene) {
      ASSERT_TRUE(core_.Step());
      core_.machine().audio.samples.clear();
    }
  }

 private:
  RunCore core_;
  Output out_;
};

// The reference: a run started at t.
Output StartedAt(double t, int passes) {
  Recorded run;
  EXPECT_TRUE(run.core().Start({}, t));
  return run.Take(passes);
}

// A seek's output begins with its moment's picture, shown from its start.
void ExpectBeginsAtTheMoment(const Output& out) {
  ASSERT_FALSE(out.times.empty());
  EXPECT_EQ(out.times.front(), 0u);
}

TEST(RunCoreSeek, FromWhereverTheMachineStandsASeekGivesTheRunStartedThere) {
  constexpr int kPasses = 25;
  const double target = 13.3;  // a raytraced scene refining its picture
  const Output expected = StartedAt(target, kPasses);
  ASSERT_GT(expected.pictures.size(), 10u);
  ASSERT_GT(expected.sound.size(), 44100u);
  ExpectBeginsAtTheMoment(expected);

  Recorded run;
  ASSERT_TRUE(run.core().Start({}));
  run.RunTo(16.0);
  const size_t states = run.core().States().Count();
  EXPECT_GT(states, 20u);  // every two seconds of machine time
  // Back, from a kept state.
  const uint64_t past = run.core().machine().Now();
  run.Clear();
  ASSERT_TRUE(run.core().Seek(target));
  EXPECT_LT(run.core().machine().Now(), past);
  EXPECT_TRUE(run.Take(kPasses) == expected) << "seek back";
  // Back again after a key changed the run's course (paused: a run of its
  // own from then on, whose states are not kept).
  run.core().DeliverKey(44, true);  // Space, the program's Pause
  run.core().DeliverKey(44, false);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(run.core().Step());
  EXPECT_EQ(run.core().States().Count(), states);
  run.Clear();
  ASSERT_TRUE(run.core().Seek(target));
  EXPECT_TRUE(run.Take(kPasses) == expected) << "seek after a pause";
  // Forward from where it stands, and to a moment already reached once.
  ASSERT_TRUE(run.core().Seek(5.0));
  run.Clear();
  ASSERT_TRUE(run.core().Seek(target));
  EXPECT_TRUE(run.Take(kPasses) == expected) << "seek forward";
}

TEST(RunCoreSeek, ASeekToAShownRefreshsMomentShowsItsPictureAgain) {
  Recorded run;
  std::vector<std::pair<uint64_t, uint64_t>> shown;  // refresh time, picture digest
  ASSERT_TRUE(run.core().Start({}, 18.55));          // the greetings come and go
  run.core().OnRefresh([&](const Refresh& r) {
    if (r.changed) shown.push_back({r.time, pc::Fnv1a64(run.core().Picture()->rgb)});
  });
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(run.core().Step());
  ASSERT_GT(shown.size(), 12u);
  const auto before = shown;
  for (const size_t i : {size_t{3}, size_t{11}, before.size() - 1}) {
    shown.clear();
    ASSERT_TRUE(run.core().SeekToMoment(before[i].first));
    EXPECT_EQ(run.core().OutputStart(), before[i].first);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), before[i]) << "picture " << i;
  }
}

// A seek its progress leaves every few passes stands before its target,
// output dropped, and called again goes on from there: by scene time and by
// moment, it lands on the run started there, the share it reports growing
// on each call.
TEST(RunCoreSeek, ASeekLeftByItsProgressGoesOnWhereItStoodWhenCalledAgain) {
  constexpr int kPasses = 12;
  const double target = 13.3;
  const Output expected = StartedAt(target, kPasses);
  for (const bool by_moment : {false, true}) {
    SCOPED_TRACE(by_moment ? "by moment" : "by scene time");
    uint64_t moment = 0;
    if (by_moment) {
      Recorded reference;
      ASSERT_TRUE(reference.core().Start({}, target));
      moment = reference.core().OutputStart();
    }
    Recorded run;
    ASSERT_TRUE(run.core().Start({}));
    int calls = 0, refreshes_while_left = 0;
    for (bool landed = false; !landed; ++calls) {
      ASSERT_LT(calls, 10000);
      int passes = 0;
      std::vector<double> shares;
      const SeekProgress leave_after_four = [&](double share) {
        shares.push_back(share);
        return ++passes < 4;
      };
      run.Clear();
      ASSERT_TRUE(by_moment ? run.core().SeekToMoment(moment, leave_after_four)
                            : run.core().Seek(target, SeekOutput::kDropped, leave_after_four));
      EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
      landed = !run.core().SeekLeft();
      if (!landed) {
        EXPECT_EQ(passes, 4);
        EXPECT_TRUE(run.core().machine().audio.samples.empty()) << "sound of the fast-forward";
        refreshes_while_left += static_cast<int>(run.Take(0).pictures.size());
      }
    }
    EXPECT_GT(calls, 10);
    EXPECT_EQ(refreshes_while_left, 0) << "a left seek's refreshes reached the listener";
    EXPECT_TRUE(run.Take(kPasses) == expected);
  }
}

// A seek that starts the run lands where a still of the same scene time
// from the start stands: on the 60 Hz grid, with the scene time reached.
TEST(RunCoreSeek, StartingAtAMomentLandsOnTheGridWithItsSceneTimeShown) {
  for (const double t : {0.0, 2.2, 6.2, 22.0}) {
    RunCore core(MachineSetup{}, RunCore::Console::kKept);
    Refresh first;
    int painted = 0;  // refreshes that show a pass's picture
    core.OnRefresh([&](const Refresh& r) {
      if (r.painted_by_pass && painted++ == 0) first = r;
    });
    ASSERT_TRUE(core.Start({}, t));
    EXPECT_GE(painted, 1) << t;  // nothing of the fast-forward, then the moment's
    EXPECT_TRUE(first.changed) << t;
    EXPECT_GE(first.scene_time, t);
    EXPECT_EQ(core.OutputStart(), first.time);
    EXPECT_EQ(core.SoundOrigin(), core.machine().clock.FramesAt(first.time));
    // The grid moment after the start that this refresh shows.
    const uint64_t since = first.time - core.StartTime();
    const uint64_t k = (since * kSeekGridFps + pc::MachineClock::kHz - 1) / pc::MachineClock::kHz;
    const uint64_t moment = core.StartTime() + k * pc::MachineClock::kHz / kSeekGridFps;
    EXPECT_EQ(pc::RefreshClock::ShownAt(moment), first.index) << t;
  }
}

}  // namespace
}  // namespace host
