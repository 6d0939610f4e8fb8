// The browser front end's core, natively: stepped pass by pass it runs the
// same machine as the offline renderer, keeps each picture with the sound it
// goes with, and ends as the program does.
#include "web/web_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/offline/offline_renderer.h"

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
