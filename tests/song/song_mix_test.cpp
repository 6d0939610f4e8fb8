// The rendered song: loudness, true peak, stereo use and length, measured
// with ffmpeg's EBU R128 meter on a render by openmpt123 and on one by the
// intro's own player. Each is skipped when its tools are missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "song/s3m_reader.h"
#include "support/scratch_dir.h"

namespace q2::testing {
namespace {

namespace fs = std::filesystem;

struct Stereo {
  std::vector<float> left, right;
  int rate = 0;
};

// A RIFF WAV of 16-bit integer or 32-bit float stereo frames.
Stereo ReadWav(const fs::path& path) {
  const std::vector<uint8_t> b = ReadFileBytes(path);
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(b.at(at) | b.at(at + 1) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  Stereo out;
  uint32_t format = 0, channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + static_cast<std::ptrdiff_t>(at),
                         b.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const size_t size = u32(at + 4);
    if (id == "fmt ") {
      format = u16(at + 8);
      channels = u16(at + 10);
      out.rate = static_cast<int>(u32(at + 12));
      bits = u16(at + 22);
      if (format == 0xFFFE) format = u16(at + 32);  // extensible: the sub-format's tag
    } else if (id == "data") {
      if (channels != 2) throw std::runtime_error("render is not stereo");
      const size_t frame = bits / 8 * 2;
      for (size_t f = at + 8; f + frame <= at + 8 + size && f + frame <= b.size(); f += frame) {
        for (int c = 0; c < 2; ++c) {
          float v = 0;
          if (format == 3 && bits == 32) {
            std::memcpy(&v, &b[f + 4 * static_cast<size_t>(c)], 4);
          } else if (format == 1 && bits == 16) {
            v = static_cast<int16_t>(u16(f + 2 * static_cast<size_t>(c))) / 32768.0f;
          } else {
            throw std::runtime_error("unexpected WAV sample format");
          }
          (c == 0 ? out.left : out.right).push_back(v);
        }
      }
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

// The value after `key` in the Summary section of ffmpeg's ebur128 log.
double SummaryValue(const std::string& log, const std::string& key) {
  const size_t summary = log.rfind("Summary:");
  if (summary == std::string::npos) throw std::runtime_error("no ebur128 summary");
  const size_t at = log.find(key, summary);
  if (at == std::string::npos) throw std::runtime_error("no " + key + " in the summary");
  return std::stod(log.substr(at + key.size()));
}

double Rms(const std::vector<float>& a, const std::vector<float>& b, float sign) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double v = 0.5 * (a[i] + sign * b[i]);
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(a.size()));
}

double Db(double v) {
  return 20.0 * std::log10(v);
}

// Integrated loudness, true peak, stereo use and length of a rendered song
// against the targets.
void ExpectMixTargets(const fs::path& wav, const fs::path& dir, const char* renderer) {
  const fs::path log_path = dir / "ebur128.log";
  const std::string meter = "ffmpeg -hide_banner -nostats -i " + wav.string() +
                            " -af ebur128=peak=true -f null - 2> " + log_path.string();
  ASSERT_EQ(std::system(meter.c_str()), 0) << meter;
  std::stringstream log;
  log << std::ifstream(log_path).rdbuf();
  const double loudness = SummaryValue(log.str(), "I:");
  const double true_peak = SummaryValue(log.str(), "Peak:");
  const Stereo audio = ReadWav(wav);
  ASSERT_FALSE(audio.left.empty());
  const double seconds = static_cast<double>(audio.left.size()) / audio.rate;
  std::printf("%s: integrated loudness %.1f LUFS, true peak %.1f dBFS, %.3f s\n", renderer,
              loudness, true_peak, seconds);
  EXPECT_LE(true_peak, -1.0) << "dBFS";
  EXPECT_NEAR(loudness, -16.0, 2.0) << "LUFS";
  // Both sides carry the song, and they differ: the mix is not mono.
  const double mid = Rms(audio.left, audio.right, 1.0f);
  const double side = Rms(audio.left, audio.right, -1.0f);
  EXPECT_GT(Db(Rms(audio.left, audio.left, 1.0f)), -40.0) << "left channel";
  EXPECT_GT(Db(Rms(audio.right, audio.right, 1.0f)), -40.0) << "right channel";
  EXPECT_GT(Db(side) - Db(mid), -30.0) << "side level against mid";
  // 28 orders of 64 rows of 6 ticks; a tick lasts 2.5 / tempo seconds.
  const int tempo = ReadS3m(fs::path(Q2_SOURCE_DIR) / "assets/music/song.s3m").tempo;
  EXPECT_NEAR(seconds, 28 * 64 * 6 * 2.5 / tempo, 0.5) << "seconds";
}

TEST(SongMix, OpenmptRenderMeetsTheLoudnessPeakAndStereoTargets) {
  if (!HaveTool("openmpt123") || !HaveTool("ffmpeg")) GTEST_SKIP() << "needs openmpt123 and ffmpeg";
  const ScratchDir dir("q2_song_mix_openmpt");
  const fs::path song = dir.path() / "song.s3m";
  fs::copy_file(fs::path(Q2_SOURCE_DIR) / "assets/music/song.s3m", song);
  const std::string render = "openmpt123 --quiet --render --force --samplerate 48000 --float " +
                             song.string() + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(render.c_str()), 0) << render;
  ExpectMixTargets(dir.path() / "song.s3m.wav", dir.path(), "openmpt123");
}

// The intro's own player on its emulated card, rendering the module built
// into the program (the committed song, when the build is current).
TEST(SongMix, IntroRenderMeetsTheLoudnessPeakAndStereoTargets) {
  const fs::path intro = fs::path(Q2_BINARY_DIR) / "quellorbinade";
  if (!fs::exists(intro) || !HaveTool("ffmpeg")) GTEST_SKIP() << "needs the intro and ffmpeg";
  const ScratchDir dir("q2_song_mix_intro");
  const fs::path wav = dir.path() / "song.wav";
  const std::string render = intro.string() + " --render " + wav.string() + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(render.c_str()), 0) << render;
  ExpectMixTargets(wav, dir.path(), "intro");
}

}  // namespace
}  // namespace q2::testing
