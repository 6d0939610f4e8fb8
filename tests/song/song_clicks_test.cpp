// The rendered song has no clicks where notes restart. The intro's player
// starts every note from silence, so a voice still sounding when its next
// note starts would be cut in a single sample; the song ends such notes
// before. Checked on the whole song as the intro renders it, and against
// openmpt123's render of the same module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/offline/music_render.h"
#include "music/loudness_envelope.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"

namespace q2::testing {
namespace {

namespace fs = std::filesystem;

// A cut: one channel falls from above kLoud to below kSilent and stays below
// it for the next four samples. A loud wave crossing zero does not stay there.
constexpr int kLoud = 1500;
constexpr int kSilent = 50;
constexpr size_t kSilentFrames = 5;
// The intro's largest step may exceed the reference player's by this factor.
constexpr double kStepAllowance = 1.25;

struct Cut {
  size_t frame = 0;
  uint16_t channel = 0;
  int from = 0;
};

std::vector<Cut> FindCuts(const WavData& w) {
  std::vector<Cut> cuts;
  const size_t frames = w.samples.size() / w.channels;
  auto at = [&](size_t frame, uint16_t c) {
    return std::abs(int{w.samples[frame * w.channels + c]});
  };
  for (uint16_t c = 0; c < w.channels; ++c) {
    for (size_t f = 1; f + kSilentFrames <= frames; ++f) {
      if (at(f - 1, c) <= kLoud) continue;
      bool silent = true;
      for (size_t k = f; k < f + kSilentFrames && silent; ++k) silent = at(k, c) < kSilent;
      if (silent) cuts.push_back({f, c, int{w.samples[(f - 1) * w.channels + c]}});
    }
  }
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.frame < b.frame; });
  return cuts;
}

struct Step {
  int size = 0;
  size_t frame = 0;
};

// The largest sample-to-sample step in any channel.
Step LargestStep(const WavData& w) {
  Step largest;
  for (size_t i = w.channels; i < w.samples.size(); ++i) {
    const int step = std::abs(int{w.samples[i]} - int{w.samples[i - w.channels]});
    if (step > largest.size) largest = {step, i / w.channels};
  }
  return largest;
}

std::string Describe(const std::vector<Cut>& cuts, uint32_t rate_hz) {
  std::string text;
  for (size_t i = 0; i < cuts.size() && i < 12; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "  %.4f s, channel %u: %d to silence\n",
                  static_cast<double>(cuts[i].frame) / rate_hz, unsigned{cuts[i].channel},
                  cuts[i].from);
    text += line;
  }
  return text;
}

// Whole seconds of a stereo 44.1 kHz signal, filled by wave(frame).
template <typename Wave>
WavData Signal(size_t frames, Wave wave) {
  WavData w{44100, 2, {}};
  for (size_t f = 0; f < frames; ++f) {
    const auto v = static_cast<int16_t>(wave(f));
    w.samples.push_back(v);
    w.samples.push_back(v);
  }
  return w;
}

TEST(SongClicks, TheCutFinderTellsACutFromAZeroCrossingOrAFade) {
  const double kTwoPi = 2 * std::acos(-1.0);
  auto sine = [&](size_t f) { return 9000 * std::sin(kTwoPi * 441.0 * f / 44100.0); };
  const struct {
    const char* name;
    WavData signal;
    size_t cuts;  // per channel
  } cases[] = {
      {"a loud sine", Signal(4410, sine), 0},
      {"a loud square wave", Signal(4410, [](size_t f) { return f / 50 % 2 ? 9000 : -9000; }), 0},
      {"a sine cut off", Signal(4410, [&](size_t f) { return f < 2222 ? sine(f) : 0.0; }), 1},
      {"a sine cut to a faint hiss",
       Signal(4410, [&](size_t f) { return f < 2222 ? sine(f) : (f % 3) * 20.0 - 20.0; }), 1},
      {"a sine faded out over 2 ms",
       Signal(4410,
              [&](size_t f) {
                return sine(f) *
                       std::clamp((2222.0 + 88.0 - static_cast<double>(f)) / 88.0, 0.0, 1.0);
              }),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Cut> cuts = FindCuts(c.signal);
    EXPECT_EQ(cuts.size(), 2 * c.cuts) << Describe(cuts, 44100);
    for (const Cut& cut : cuts) EXPECT_EQ(cut.frame, 2222u);
  }
}

// The intro's own render of the song built into it, as `--render song.wav` writes it.
WavData RenderIntro(const fs::path& dir) {
  const std::string wav = (dir / "intro.wav").string();
  TestMachine t;
  const host::MusicRenderResult r = host::RenderMusic(t.machine, t.intro, {.wav_path = wav});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.song_ended);
  WavData w;
  EXPECT_TRUE(ReadWav(wav, w)) << wav;
  return w;
}

TEST(SongClicks, TheIntroRenderCutsNoVoiceOff) {
  const ScratchDir dir("q2_song_clicks_intro");
  const WavData ours = RenderIntro(dir.path());
  ASSERT_GT(ours.Seconds(), 200.0);
  const std::vector<Cut> cuts = FindCuts(ours);
  EXPECT_TRUE(cuts.empty()) << cuts.size() << " cuts, the first:\n" << Describe(cuts, ours.rate_hz);
}

// The largest step of openmpt123's render of the committed module (with
// linear interpolation, as the intro's card plays), kept for machines
// without openmpt123; the test rewrites it whenever openmpt123 is present.
const fs::path kStoredStep = fs::path(Q2_TEST_DATA_DIR) / "song/openmpt_largest_step.txt";

int ReferenceLargestStep(const fs::path& dir) {
  if (!HaveTool("openmpt123")) {
    std::ifstream in(kStoredStep);
    int stored = 0;
    in >> stored;
    EXPECT_GT(stored, 0) << kStoredStep << " holds no figure";
    std::printf("openmpt123 is not installed; its largest step as stored: %d\n", stored);
    return stored;
  }
  const fs::path song = dir / "song.s3m";
  fs::copy_file(fs::path(Q2_SOURCE_DIR) / "assets/music/song.s3m", song);
  const fs::path wav = dir / "openmpt.wav";
  const std::string command =
      "openmpt123 --batch --quiet --no-details --force --samplerate 44100 --no-float --filter 2 "
      "--dither 0 "
      "-o '" +
      wav.string() + "' '" + song.string() + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  WavData ref;
  EXPECT_TRUE(ReadWav(wav.string(), ref)) << wav;
  const std::vector<Cut> cuts = FindCuts(ref);
  EXPECT_TRUE(cuts.empty()) << "openmpt123's render has cuts:\n" << Describe(cuts, ref.rate_hz);
  const Step step = LargestStep(ref);
  std::printf("openmpt123: largest step %d at %.4f s\n", step.size,
              static_cast<double>(step.frame) / ref.rate_hz);
  int stored = 0;
  std::ifstream(kStoredStep) >> stored;
  if (stored != step.size) {
    std::ofstream(kStoredStep)
        << step.size
        << "\nThe largest sample-to-sample step of openmpt123's render "
           "(--filter 2 --dither 0, 44.1 kHz, 16 bit) of assets/music/song.s3m,\n"
           "rewritten by the SongClicks tests when openmpt123 is "
           "installed.\n";
    std::printf("stored figure %d rewritten as %d in %s\n", stored, step.size, kStoredStep.c_str());
  }
  return step.size;
}

TEST(SongClicks, TheIntroRenderStepsNoFurtherThanTheReferencePlayers) {
  const ScratchDir dir("q2_song_clicks_steps");
  const WavData ours = RenderIntro(dir.path());
  const int reference = ReferenceLargestStep(dir.path());
  const Step step = LargestStep(ours);
  std::printf("intro: largest step %d at %.4f s (%.3f of openmpt123's)\n", step.size,
              static_cast<double>(step.frame) / ours.rate_hz,
              static_cast<double>(step.size) / reference);
  EXPECT_LE(step.size, kStepAllowance * reference)
      << "at " << static_cast<double>(step.frame) / ours.rate_hz << " s";
}

}  // namespace
}  // namespace q2::testing
