// The embedded song rendered by this player and by an independent one
// (openmpt123): the durations agree within one row, and the short-window
// loudness envelopes line up in the first and the last minute.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "host/offline/music_render.h"
#include "host/output/png_io.h"
#include "loudness_envelope.h"
#include "support/test_machine.h"

namespace q2 {
namespace {

using testing::WavData;

std::string EmbeddedSongPath() {
  return std::string(Q2_SOURCE_DIR) + "/assets/music/song.s3m";
}

// Draws the two envelopes (ours orange, the other player's blue, on our time
// scale) for the first and the last 20 seconds, for the sound documentation.
void WriteEnvelopePicture(const std::vector<double>& a, const std::vector<double>& b, double scale,
                          const std::string& path) {
  constexpr int kWidth = 1000, kPanel = 150, kHopsPerPixel = 20;
  host::Image img{kWidth, 2 * kPanel + 10, 3, {}};
  img.pixels.assign(size_t(img.width) * img.height * 3, 255);
  auto plot = [&](int x, int y, uint8_t r, uint8_t g, uint8_t bl) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 3];
    p[0] = r, p[1] = g, p[2] = bl;
  };
  const long end = static_cast<long>(a.size());
  const long starts[2] = {0, end - long{kWidth} * kHopsPerPixel};
  for (int panel = 0; panel < 2; ++panel) {
    const int top = panel * (kPanel + 10);
    for (int x = 0; x < kWidth; ++x) {
      plot(x, top + kPanel - 1, 200, 200, 200);
      for (int curve = 0; curve < 2; ++curve) {
        double loudest = -80.0;
        for (long h = 0; h < kHopsPerPixel; ++h) {
          const long i = starts[panel] + long{x} * kHopsPerPixel + h;
          const long j = curve == 0 ? i : q2::Round(i * scale);
          const std::vector<double>& v = curve == 0 ? a : b;
          if (j >= 0 && j < long(v.size())) loudest = std::max(loudest, v[j]);
        }
        const int y = top + q2::Round((-loudest / 80.0) * (kPanel - 2));
        if (curve == 0) {
          plot(x, y, 230, 120, 0), plot(x, y + 1, 230, 120, 0);
        } else {
          plot(x, y, 30, 90, 220);
        }
      }
    }
  }
  std::string error;
  if (!host::WritePng(path, img, error)) ADD_FAILURE() << error;
}

bool HaveOpenMpt() {
  return std::system("command -v openmpt123 >/dev/null 2>&1") == 0;
}

constexpr size_t kHopFrames = 44;      // about 1 ms at 44.1 kHz
constexpr size_t kWindowFrames = 441;  // 10 ms
constexpr long kMaxLagHops = 20;       // +-20 ms
constexpr double kMinuteHops = 60.0 * 44100 / kHopFrames;

TEST(ReferenceCheck, EmbeddedSongMatchesAnIndependentPlayer) {
  if (!HaveOpenMpt()) GTEST_SKIP() << "openmpt123 is not installed";
  const std::string ours_path = std::string(Q2_BINARY_DIR) + "/reference_ours.wav";
  const std::string ref_path = std::string(Q2_BINARY_DIR) + "/reference_openmpt.wav";
  const std::string command =
      "openmpt123 --batch --quiet --no-details --force --samplerate 44100 --no-float -o '" +
      ref_path + "' '" + EmbeddedSongPath() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  testing::TestMachine t;
  const host::MusicRenderResult r = host::RenderMusic(t.machine, t.intro, {.wav_path = ours_path});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.song_ended);
  WavData ours, ref;
  ASSERT_TRUE(testing::ReadWav(ours_path, ours));
  ASSERT_TRUE(testing::ReadWav(ref_path, ref));
  ASSERT_EQ(ref.rate_hz, 44100u);

  // The design's timer runs a song tick for TickInterval / 4 interrupts of
  // 1193 / 1,193,182 s; the other player counts 2.5 / tempo s in whole
  // output frames. At most tempos (128: 78 quarter interrupts for 78.125)
  // the two tick lengths differ slightly, so the comparison stretches our
  // time axis by their known ratio.
  const MusicState& m = t.intro.music;
  const double our_tick = (10000 / m.InitialTempo) / 4.0 * 1193.0 / 1193182.0;
  const double nominal_tick = 2.5 / m.InitialTempo;
  const double reference_tick = std::floor(44100.0 * nominal_tick) / 44100.0;
  const double speed = our_tick / reference_tick;  // below 1: ours is faster
  // The last row, which our render does not contain, at the song's final speed and tempo.
  const double row_seconds = m.Speed * 2.5 / m.Tempo;
  std::cout << "final speed " << m.Speed << ", tempo " << m.Tempo << "\n";
  EXPECT_LT(std::abs(1.0 - speed), 0.005);

  // Our render stops as the last row starts; the other player plays that row
  // and renders a short tail after it. The sound itself must end together:
  // compare where each render last rises above -60 dBFS.
  const double raw_difference = ref.Seconds() - ours.Seconds();
  const double ours_audible = testing::AudibleSeconds(ours, 33);
  const double ref_audible = testing::AudibleSeconds(ref, 33);
  const double difference = ref_audible * speed - ours_audible;
  std::cout << "durations: ours " << ours.Seconds() << " s, openmpt123 " << ref.Seconds()
            << " s (difference " << raw_difference << " s); sound ends at " << ours_audible
            << " s and " << ref_audible << " s; tick factor " << speed
            << ", difference on our time scale " << difference << " s; one row " << row_seconds
            << " s\n";
  EXPECT_LE(std::abs(difference), row_seconds);
  EXPECT_LE(raw_difference, 2 * row_seconds + 0.5);

  const std::vector<double> a = testing::LoudnessEnvelope(ours, kHopFrames, kWindowFrames);
  const std::vector<double> b = testing::LoudnessEnvelope(ref, kHopFrames, kWindowFrames);
  const long minute = static_cast<long>(kMinuteHops);
  const long end = static_cast<long>(std::min<double>(a.size(), b.size() * speed));
  ASSERT_GT(end, 2 * minute) << "the song is shorter than two minutes";
  const testing::BestLag raw_first = testing::FindBestLag(a, b, 0, minute, 400);
  const testing::BestLag raw_last = testing::FindBestLag(a, b, end - minute, end, 400);
  std::cout << "raw: first minute correlation " << raw_first.correlation << " at lag "
            << raw_first.lag << " ms, last minute " << raw_last.correlation << " at lag "
            << raw_last.lag << " ms\n";
  const testing::BestLag first = testing::FindBestLag(a, b, 0, minute, 100, 1.0 / speed);
  const testing::BestLag last = testing::FindBestLag(a, b, end - minute, end, 100, 1.0 / speed);
  std::cout << "on our time scale: first minute correlation " << first.correlation << " at lag "
            << first.lag << " ms, last minute " << last.correlation << " at lag " << last.lag
            << " ms\n";
  EXPECT_GE(first.correlation, 0.8);
  EXPECT_GE(last.correlation, 0.8);
  // At the song's tempo of 125 the design's tick length is within 0.02 % of
  // the other player's, so the renders must also line up as they are.
  EXPECT_GE(raw_first.correlation, 0.8);
  EXPECT_GE(raw_last.correlation, 0.8);
  EXPECT_LE(std::abs(raw_first.lag), kMaxLagHops);
  EXPECT_LE(std::abs(raw_last.lag), kMaxLagHops);
  EXPECT_LE(std::abs(first.lag), kMaxLagHops);
  EXPECT_LE(std::abs(last.lag), kMaxLagHops);
  EXPECT_LE(std::abs(last.lag - first.lag), 5) << "drift between the first and the last minute";
  if (const char* w = std::getenv("Q2_WRITE_DOC_IMAGES"); w && std::string(w) == "1") {
    WriteEnvelopePicture(a, b, 1.0 / speed,
                         std::string(Q2_SOURCE_DIR) + "/docs/images/sound_envelopes.png");
  }
  std::remove(ours_path.c_str());
  std::remove(ref_path.c_str());
}

}  // namespace
}  // namespace q2
