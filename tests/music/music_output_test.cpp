// Music to files: the WAV writer, the --module loader, the --trace-sound log
// and the offline render on the virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "effects_song.h"
#include "host/extras/module_file.h"
#include "host/extras/sound_trace.h"
#include "host/offline/music_render.h"
#include "host/output/wav_writer.h"
#include "music_fixture.h"

namespace q2 {
namespace {

using testing::Fx;
using testing::MusicFixture;
using testing::Note;
using testing::OnePatternSong;
using testing::S3mSong;

// The files go into the build directory under a common prefix, so each test needs a name of its
// own and removes its file at the end.
std::string TempPath(const std::string& name) {
  return std::string(Q2_BINARY_DIR) + "/music_test_" + name;
}

// A file that can't be opened gives an empty vector, so a caller that indexes the bytes must check
// the size first.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the bytes can be read back
// by the very next call.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Needs at + 3 inside the vector. The top byte is widened before its shift because a byte of 0x80
// or more moved up 24 bits doesn't fit a signed int. Bytes 44 AC 00 00 (hex) give 0xAC44 = 44100.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

TEST(WavWriter, HeaderDescribes16BitPcmAndStreamingMatchesTheWholeFile) {
  // Six samples are three stereo frames or 12 data bytes, and they include both ends of the 16-bit
  // range.
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  const std::vector<uint8_t> whole = host::EncodeWav(44100, 2, samples);
  ASSERT_EQ(whole.size(), 44u + 12);
  EXPECT_EQ(std::string(whole.begin(), whole.begin() + 4), "RIFF");
  // The RIFF size leaves out the 8 bytes of its own id and size field: 44 + 12 - 8 = 48.
  EXPECT_EQ(Le32(whole, 4), 36u + 12);
  EXPECT_EQ(std::string(whole.begin() + 8, whole.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(whole, 24), 44100u);
  // Bytes per second: two channels of two bytes make 4 bytes a frame.
  EXPECT_EQ(Le32(whole, 28), 44100u * 4);
  EXPECT_EQ(whole[22], 2);
  EXPECT_EQ(whole[34], 16);
  EXPECT_EQ(Le32(whole, 40), 12u);
  EXPECT_EQ(whole[44 + 6], 0xFF);  // 32767 little-endian
  EXPECT_EQ(whole[44 + 7], 0x7F);
  const std::string path = TempPath("stream.wav");
  host::WavWriter w;
  std::string error;
  ASSERT_TRUE(w.Open(path, 44100, 2, error)) << error;
  // The same six samples in two pieces: the sizes in the streamed header must cover both by the
  // time Close returns, or the byte comparison with the whole file fails.
  w.Append({0, 1, -1, 32767});
  w.Append({-32768, 1234});
  EXPECT_EQ(w.Frames(), 3u);
  ASSERT_TRUE(w.Close(error)) << error;
  EXPECT_EQ(ReadFile(path), whole);
  std::remove(path.c_str());
}

TEST(WavWriter, UnwritablePathGivesOneLine) {
  host::WavWriter w;
  std::string error;
  EXPECT_FALSE(w.Open("/nonexistent-dir/x.wav", 44100, 2, error));
  EXPECT_NE(error.find("/nonexistent-dir/x.wav: "), std::string::npos);
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(ModuleFile, LoadsConvertsAndReportsWithTheFileName) {
  std::vector<std::string> warnings;
  std::string error;
  EXPECT_EQ(host::LoadModuleFile(TempPath("missing.s3m"), warnings, error), nullptr);
  EXPECT_EQ(error, TempPath("missing.s3m") + ": cannot read: No such file or directory");
  const std::string bad = TempPath("bad.s3m");
  // 200 zero bytes reach well past offset 0x2C, so the load fails on the signature and not on the
  // file's length.
  WriteFile(bad, std::vector<uint8_t>(200, 0));
  EXPECT_EQ(host::LoadModuleFile(bad, warnings, error), nullptr);
  EXPECT_EQ(error, bad + ": not an S3M module (no SCRM signature at offset 0x2C)");
  S3mSong s = OnePatternSong({{.row = 0, .channel = 0, .command = Fx('I'), .info = 0x11}});
  const std::string good = TempPath("good.s3m");
  WriteFile(good, testing::BuildS3m(s));
  const auto module = host::LoadModuleFile(good, warnings, error);
  ASSERT_NE(module, nullptr) << error;
  ASSERT_EQ(warnings.size(), 1u);
  // rfind with position 0 tries the start of the string alone, which makes this a prefix test.
  EXPECT_EQ(warnings[0].rfind(good + ": warning: effect I", 0), 0u) << warnings[0];
  // The image points into the data held by the same object and doesn't own a copy.
  EXPECT_EQ(module->image.first_block, module->data.first_block.data());
  testing::TestMachine t;
  host::UseModule(t.intro, *module);
  // The player keeps a pointer to the image, so the loaded module has to outlive its use.
  EXPECT_EQ(t.intro.music.Module, &module->image);
  std::remove(bad.c_str());
  std::remove(good.c_str());
}

TEST(SoundTrace, LineFormat) {
  struct Case {
    uint32_t ticks;
    pc::GusPortAccess access;
    std::string line;
  };
  // An access lists write flag, port, value and width in bits. The width sets the zero padding, so
  // 3 prints as 0x03 at 8 bits, and the last case shows that the tick count prints as unsigned.
  const Case cases[] = {
      {0, {true, 0x322, 3, 8}, "0 W 0x322 0x03 8"},
      {1523, {true, 0x324, 0xFE00, 16}, "1523 W 0x324 0xFE00 16"},
      {7, {false, 0x325, 0x01, 8}, "7 R 0x325 0x01 8"},
      {4294967295u, {false, 0x327, 0xAA, 8}, "4294967295 R 0x327 0xAA 8"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::FormatSoundAccess(c.ticks, c.access), c.line);
}

// The trace of a note on row 1 (speed 6, tempo 125: song tick 7, interrupt 140).
TEST(SoundTrace, ShowsTheRowsNoteAtItsInterrupt) {
  MusicFixture f(OnePatternSong({{.row = 1, .channel = 2, .note = Note(4, 0), .instrument = 1}}));
  std::ostringstream out;
  host::SoundTrace trace;
  trace.WriteTo(out);
  // Attached after the fixture has loaded and started the song, so the sample upload isn't in the
  // log.
  trace.Attach(f.t.machine, f.intro());
  pc::Pc& pc = f.t.machine;
  // An interrupt comes every 1193 timer counts, so 150 of them pass the expected 140th with a
  // little to spare.
  pc.clock.AdvanceTo(pc, 150 * 1193 + 1);
  trace.Detach();
  std::istringstream lines(out.str());
  std::string line;
  unsigned voice = 0, reg = 0, first_count = 0;
  bool found = false;
  while (!found && std::getline(lines, line)) {
    unsigned count, port, value, width;
    char rw;
    ASSERT_EQ(std::sscanf(line.c_str(), "%u %c 0x%x 0x%x %u", &count, &rw, &port, &value, &width),
              5)
        << line;
    if (rw != 'W') continue;
    // The card's registers are reached indirectly: 0x322 selects the voice, 0x323 the register,
    // and a 16-bit write to 0x324 goes to that pair. The last selections must therefore be carried
    // from line to line to know what a data write means.
    if (port == 0x322) voice = value;
    if (port == 0x323) reg = value;
    if (port == 0x324 && width == 16 && voice == 2 && reg == 0x01) {
      found = true;
      first_count = count;
      EXPECT_EQ(value, 194u);
    }
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(first_count, 140u);     // the handler counts its interrupt before the song tick
  EXPECT_GT(trace.Lines(), 1000u);  // SettleVolumes reads every interrupt
}

// Renders a song in its constructor and keeps the result. The player points at view, which points
// into conversion, so the object must stay in place while its machine is used.
struct RenderRun {
  testing::TestMachine t;
  S3mConversion conversion;
  ModuleImage view;
  host::MusicRenderResult result;
  RenderRun(const S3mSong& song, const host::MusicRenderOptions& options, bool sound = true)
      : t(sound) {
    const std::vector<uint8_t> file = testing::BuildS3m(song);
    conversion = ConvertS3m(file.data(), file.size());
    view = conversion.image.View();
    t.intro.music.Module = &view;
    result = host::RenderMusic(t.machine, t.intro, options);
  }
};

TEST(MusicRender, RendersUntilTheSongEndsAtTheChipsRate) {
  S3mSong s =
      OnePatternSong({{.row = 0, .channel = 0, .note = Note(4, 0), .instrument = 1, .volume = 64}});
  const std::string path = TempPath("render.wav");
  // The muted pass overwrites the file of the first and must give the same number of frames, since
  // the length comes from the clock and not from the card.
  for (bool sound : {true, false}) {
    RenderRun r(s, {.wav_path = path}, sound);
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_TRUE(r.result.song_ended);
    EXPECT_TRUE(r.result.warnings.empty());
    EXPECT_EQ(r.result.rate_hz, 44100u);
    // Row 63 starts on song tick 63 * 6 + 1, which comes with interrupt 20 times that.
    const uint64_t end_clock = 20ull * (63 * 6 + 1) * 1193 + 1;
    // 20 * 379 interrupts of 1193 counts, plus one, are 9042941 counts, or 334227 whole frames
    // (about 7.6 s). The product with 44100 needs 64 bits.
    EXPECT_EQ(r.result.frames, end_clock * 44100 / 1193182) << sound;
    const std::vector<uint8_t> wav = ReadFile(path);
    // Asserted, not just expected, because the header reads and the peak loop below index into
    // these bytes.
    ASSERT_EQ(wav.size(), 44 + 4 * r.result.frames);
    EXPECT_EQ(Le32(wav, 24), 44100u);
    EXPECT_EQ(Le32(wav, 40), 4 * r.result.frames);
    int peak = 0;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
      peak = std::max(peak, std::abs(int16_t(wav[i] | wav[i + 1] << 8)));
    if (sound) {
      EXPECT_GT(peak, 1000);
    } else {
      EXPECT_EQ(peak, 0);  // --mute: silence of the same length
    }
  }
  std::remove(path.c_str());
}

TEST(MusicRender, StopsAtTheToLimit) {
  // 1.5 s at 44100 Hz is 66150 frames. The empty pattern would run longer than that, so the limit
  // ends the render, and a stop that was asked for gives no warning.
  RenderRun r(OnePatternSong({}), {.to_seconds = 1.5});
  ASSERT_TRUE(r.result.ok) << r.result.error;
  EXPECT_FALSE(r.result.song_ended);
  EXPECT_TRUE(r.result.warnings.empty());
  EXPECT_EQ(r.result.frames, 66150u);
}

TEST(MusicRender, AnEndlessLoopStopsAfterThirtyMinutesWithAWarning) {
  S3mSong s = OnePatternSong({{.row = 0, .channel = 0, .command = Fx('S'), .info = 0xB1}}, 1);
  // No limit is given, so the built-in safety stop has to end this run. That still counts as ok,
  // but with song_ended false and one warning.
  RenderRun r(s, {});
  ASSERT_TRUE(r.result.ok) << r.result.error;
  EXPECT_FALSE(r.result.song_ended);
  ASSERT_EQ(r.result.warnings.size(), 1u);
  EXPECT_NE(r.result.warnings[0].find("30 minutes"), std::string::npos);
  EXPECT_NEAR(r.result.seconds, host::kSafetyStopSeconds, 0.01);
}

TEST(MusicRender, EffectsSongRendersToItsEnd) {
  RenderRun r(testing::EffectsSong(), {});
  ASSERT_TRUE(r.result.ok) << r.result.error;
  EXPECT_TRUE(r.result.song_ended);
  // The wide bounds catch a song cut short or caught in a loop without fixing its exact length.
  EXPECT_GT(r.result.seconds, 10.0);
  EXPECT_LT(r.result.seconds, 60.0);
}

}  // namespace
}  // namespace q2
