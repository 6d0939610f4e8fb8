// The browser front end's core, natively: stepped pass by pass it runs the
// same machine as the offline renderer, keeps each picture with the sound it
// goes with, and ends as the program does.
#include "web/web_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/offline/offline_renderer.h"
#include "pc/state_stream.h"

namespace web {
namespace {

// Keeps every frame the offline renderer hands over.
class KeepFrames : public host::FrameSink {
 public:
  bool Begin(uint32_t, std::string&) override { return true; }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>& audio, std::string&) override {
    pictures.push_back(picture);
    sound.insert(sound.end(), audio.begin(), audio.end());
    frame_ends.push_back(sound.size() / 2);
    return true;
  }
  bool Finish(std::string&) override { return true; }
  void Abandon() override {}

  std::vector<pc::Picture> pictures;
  std::vector<int16_t> sound;
  std::vector<size_t> frame_ends;  // sample frames up to the end of each frame
};

// The offline renderer taking every refresh and the session showing the
// picture heard at each refresh's first sample see the same pictures, and
// both make the same sound. The session's seek lands on the 60 Hz grid, so
// it may begin a refresh after the first the offline renderer takes.
TEST(WebSession, ShowsTheSameRefreshesAndSoundAsTheOfflineRenderer) {
  constexpr double kFrom = 2.9, kTo = 3.1;  // raytraced, with a scene set change at 3
  host::OfflineRun run;
  run.every_refresh = true;
  run.from = kFrom;
  run.to = kTo;
  KeepFrames offline;
  const host::OfflineOutcome outcome = host::RunFramesOffline(run, offline);
  ASSERT_TRUE(outcome.error.empty()) << outcome.error;
  ASSERT_GT(offline.pictures.size(), 100u);

  WebSession session;
  std::string error;
  ASSERT_TRUE(session.Start({"--from", "2.9"}, error)) << error;
  ASSERT_NE(session.Kept(0), nullptr);  // the seek's picture, before any step
  const uint64_t seek_passes = session.PassesStepped();
  size_t skipped = 0;
  while (skipped < 2 && !(session.Kept(0)->picture->rgb == offline.pictures[skipped].rgb))
    ++skipped;
  ASSERT_LT(skipped, 2u) << "the seek's picture is none of the first two refreshes";
  offline.sound.erase(
      offline.sound.begin(),
      offline.sound.begin() + static_cast<std::ptrdiff_t>(skipped ? 2 * offline.frame_ends[0] : 0));
  for (size_t& end : offline.frame_ends) end -= skipped ? offline.frame_ends[0] : 0;
  std::vector<int16_t> sound;
  size_t k = skipped;  // the next offline frame to compare
  while (k < offline.pictures.size()) {
    session.Step();
    ASSERT_FALSE(session.Ended());
    sound.insert(sound.end(), session.StepSamples().begin(), session.StepSamples().end());
    // Every refresh that began within this pass.
    for (; k < offline.pictures.size(); ++k) {
      const uint64_t start = k == skipped ? 0 : offline.frame_ends[k - 1];
      if (start >= session.FramesProduced()) break;
      const ShownFrame* shown = session.FrameAt(start);
      ASSERT_NE(shown, nullptr);
      ASSERT_TRUE(shown->picture->rgb == offline.pictures[k].rgb) << "refresh " << k << " differs";
    }
  }
  while (sound.size() < offline.sound.size() && !session.Ended()) {
    session.Step();
    sound.insert(sound.end(), session.StepSamples().begin(), session.StepSamples().end());
  }
  ASSERT_GE(sound.size(), offline.sound.size());
  sound.resize(offline.sound.size());
  EXPECT_EQ(sound, offline.sound);
  EXPECT_GE(session.Latest()->scene_time, kTo);
  EXPECT_LT(session.PassesStepped() - seek_passes,
            offline.pictures.size() / 4);  // a pass spans refreshes
}

// What a session holds after a seek and a few steps: each kept picture with
// its sound position and moment, and the sound.
struct AfterSeek {
  std::vector<std::pair<uint64_t, uint64_t>> pictures;  // digest, first frame
  std::vector<uint64_t> moments;
  std::vector<int16_t> sound;
  bool operator==(const AfterSeek&) const = default;
};

AfterSeek Outcome(WebSession& session, int steps) {
  AfterSeek out;
  for (int i = 0; i < steps; ++i) {
    session.Step();
    out.sound.insert(out.sound.end(), session.StepSamples().begin(), session.StepSamples().end());
  }
  const uint64_t oldest = session.FramesStepped() > WebSession::kKeptFrames
                              ? session.FramesStepped() - WebSession::kKeptFrames
                              : 0;
  for (uint64_t n = oldest; n < session.FramesStepped(); ++n) {
    const ShownFrame* f = session.Kept(n);
    out.pictures.push_back({pc::Fnv1a64(f->picture->rgb), f->first_frame});
    out.moments.push_back(f->time);
  }
  return out;
}

// A stepped seek run on a few passes at a time, its share growing to 1,
// lands where the whole seek does, to the byte: --from's at the start, a
// link's moment, a scene time ahead of the run and one back. Step finishes
// one under way.
TEST(WebSession, SteppedSeekLandsWhereTheWholeOneDoes) {
  using Mode = WebSession::SeekMode;
  enum class Kind { kFrom, kMoment, kAhead, kBack, kFinishedByStep };
  constexpr uint64_t kMoment = 3'900'000;  // PIT clocks: within the tunnel
  constexpr int kSteps = 6;
  // The seek of a case in the mode given, on a fresh session.
  auto seek = [&](Kind kind, Mode mode, WebSession& session) {
    std::string error;
    const bool from = kind == Kind::kFrom || kind == Kind::kFinishedByStep;
    ASSERT_TRUE(session.Start(
        from ? std::vector<std::string>{"--from", "6.2"} : std::vector<std::string>{"--from", "9"},
        error, mode))
        << error;
    if (!from) {
      if (mode == Mode::kStepped) session.SeekStep(1 << 30);
      for (int i = 0; i < 4; ++i) session.Step();
    }
    if (kind == Kind::kMoment) session.SeekToMoment(kMoment, mode);
    if (kind == Kind::kAhead) session.Seek(13.3, mode);
    if (kind == Kind::kBack) session.Seek(2.5, mode);
  };
  for (const Kind kind :
       {Kind::kFrom, Kind::kMoment, Kind::kAhead, Kind::kBack, Kind::kFinishedByStep}) {
    SCOPED_TRACE(static_cast<int>(kind));
    WebSession whole;
    seek(kind, Mode::kWhole, whole);
    EXPECT_FALSE(whole.Seeking());
    const AfterSeek expected = Outcome(whole, kSteps);
    ASSERT_FALSE(expected.pictures.empty());

    WebSession stepped;
    seek(kind, Mode::kStepped, stepped);
    ASSERT_TRUE(stepped.Seeking());
    if (kind != Kind::kFinishedByStep) {
      std::vector<double> shares;
      while (stepped.Seeking()) shares.push_back(stepped.SeekStep(3));
      ASSERT_GE(shares.size(), 2u) << "landed in one slice";
      EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
      EXPECT_GE(shares.front(), 0.0);
      EXPECT_LT(shares.front(), 1.0);
      EXPECT_EQ(shares.back(), 1.0);
      EXPECT_EQ(stepped.SeekStep(3), 1.0) << "none under way";
    }
    EXPECT_TRUE(Outcome(stepped, kSteps) == expected);
  }
}

TEST(WebSession, ChoosesThePictureWhoseSoundIsBeingHeard) {
  WebSession session;
  std::string error;
  ASSERT_TRUE(session.Start({}, error)) << error;
  EXPECT_EQ(session.FrameAt(0), nullptr);
  while (session.FramesStepped() < WebSession::kKeptFrames + 4) session.Step();
  const uint64_t newest = session.FramesStepped() - 1;
  const uint64_t oldest = newest + 1 - WebSession::kKeptFrames;
  EXPECT_EQ(session.Kept(oldest - 1), nullptr);
  auto first = [&](uint64_t n) { return session.Kept(n)->first_frame; };
  ASSERT_GT(first(oldest + 4), first(oldest + 3) + 1);
  struct Case {
    uint64_t heard;
    uint64_t number;
  } cases[] = {
      {first(newest), newest},                   // the newest picture's first sample
      {first(newest) - 1, newest - 1},           // the last sample of the one before
      {first(oldest + 3) + 1, oldest + 3},       // inside a picture's time
      {first(oldest), oldest},                   // the oldest kept
      {0, oldest},                               // before everything kept: the oldest
      {session.FramesProduced() + 999, newest},  // ahead of the machine: the newest
  };
  for (const Case& c : cases) {
    const ShownFrame* f = session.FrameAt(c.heard);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->number, c.number) << "heard " << c.heard;
  }
}

TEST(WebSession, KeysReachTheProgramAsOnTheDesktop) {
  WebSession session;
  std::string error;
  ASSERT_TRUE(session.Start({"--from", "1"}, error)) << error;
  session.Step();
  session.Key(41, true);  // Escape by its USB usage
  session.Key(41, false);
  session.Step();
  EXPECT_TRUE(session.Ended());
  EXPECT_EQ(session.ExitCode(), 0);  // through the program's own Shutdown
  const uint64_t frames = session.FramesStepped();
  session.Step();  // nothing more runs
  EXPECT_EQ(session.FramesStepped(), frames);
}

TEST(WebSession, RefusesOptionsThatHaveNoMeaningInAPage) {
  const std::vector<std::vector<std::string>> refused = {
      {"--render", "x.png"},
      {"--module", "song.s3m"},
      {"--trace-sound", "log.txt"},
      {"--size", "640x480"},
      {"--fps", "0"},
      {"--fps", "abc"},
      {"--window", "640x480"},
      {"--screenshot-dir", "/tmp"},
      {"--audio-device", "x"},
      {"--loop"},
  };
  for (const auto& args : refused) {
    WebSession session;
    std::string error;
    EXPECT_FALSE(session.Start(args, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

TEST(WebSession, ProgramsThatEndInTheirStartUpLeaveTheirText) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"--host-help"}, "--filter crt|raw"},
      {{"-?"}, "some options:"},
  };
  for (const Case& c : cases) {
    WebSession session;
    std::string error;
    ASSERT_TRUE(session.Start(c.args, error)) << error;
    EXPECT_TRUE(session.Ended()) << c.args[0];
    EXPECT_EQ(session.ExitCode(), 0);
    EXPECT_NE(session.ConsoleText().find(c.text), std::string::npos) << session.ConsoleText();
  }
}

}  // namespace
}  // namespace web
