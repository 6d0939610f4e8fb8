// The module loader: song variables from the header, instruments and
// patterns, and the samples in card memory.
#include "music/module_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "music/gus_tables.h"
#include "music_fixture.h"

namespace q2 {
namespace {

using testing::MusicFixture;
using testing::S3mSample;
using testing::S3mSong;

S3mSample Ramp(size_t length, bool loop = false, uint32_t loop_start = 0) {
  S3mSample s;
  for (size_t i = 0; i < length; ++i) s.pcm.push_back(static_cast<uint8_t>(0x90 + 3 * i));
  s.loop = loop;
  s.loop_start = loop_start;
  s.loop_end = static_cast<uint32_t>(length);
  return s;
}

// Reloads the fixture's module after patching header byte at offset (in the image's header copy).
struct Patched {
  size_t offset;
  uint8_t value;
};
void LoadPatched(MusicFixture& f, std::vector<Patched> patches) {
  for (const Patched& p : patches)
    f.conversion.image.first_block[f.view.header + p.offset] = p.value;
  f.m() = {};  // rerun the loader on the patched image from a fresh player
  f.m().GusBasePort = 0x220;
  DetectCard(f.intro());
  InitPlayer(f.intro());
  f.m().Module = &f.view;
  LoadModule(f.intro());
}

TEST(ModuleLoader, DecodeDeltasRunsASumModulo256) {
  uint8_t b[] = {0x80, 0x00, 0x05, 0xFB};
  DecodeDeltas(b, 4);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(b[1], 0x80);
  EXPECT_EQ(b[2], 0x85);
  EXPECT_EQ(b[3], 0x80);
  uint8_t one[] = {0x42};
  DecodeDeltas(one, 1);
  EXPECT_EQ(one[0], 0x42);
}

TEST(ModuleLoader, SongLengthIsTheFirstEndMarkerOrOne) {
  struct Case {
    std::vector<uint8_t> orders;
    uint16_t length;
  };
  const Case cases[] = {{{0, 0xFE, 0, 0xFF}, 3},
                        {{0, 0, 0}, 3},  // the converter ends the list after the header's count
                        {{0, 0xFF, 0, 0xFF}, 1},
                        {{0, 0, 0, 0, 0xFF, 0xFF}, 4}};
  for (const Case& c : cases) {
    S3mSong s;
    s.orders = c.orders;
    MusicFixture f(s, false);
    ASSERT_TRUE(f.conversion.ok) << f.conversion.error;
    EXPECT_EQ(f.m().SongLength, c.length);
    for (size_t i = 0; i < c.orders.size(); ++i) EXPECT_EQ(f.m().OrderTable[i], c.orders[i]);
  }
  // An end marker in the first entry (the converter refuses such a file) still gives 1.
  S3mSong s;
  s.orders = {0, 0, 0xFF};
  MusicFixture f(s, false);
  LoadPatched(f, {{0x60, 0xFF}});
  EXPECT_EQ(f.m().SongLength, 1);
  // So does a list without any (the converter adds one): the count set back
  // to the three orders before the marker.
  LoadPatched(f, {{0x60, 0}, {0x20, 2}});
  EXPECT_EQ(f.m().SongLength, 1);
}

TEST(ModuleLoader, TenChannelsLoadAndAnEleventhFails) {
  S3mSong s;
  s.samples = {Ramp(10)};
  MusicFixture ok(s, false);
  EXPECT_EQ(ok.m().ChannelCount, 10);
  EXPECT_EQ(ok.m().ModuleLoadFailed, 0);
  EXPECT_EQ(ok.m().ModuleLoaded, 1);
  MusicFixture bad(s, false);
  LoadPatched(bad, {{0x40 + 10, 0x05}});
  EXPECT_EQ(bad.m().ChannelCount, 11);
  EXPECT_EQ(bad.m().ModuleLoadFailed, 1);
  EXPECT_EQ(bad.m().ModuleLoaded, 0);
  EXPECT_EQ(bad.m().CardMemoryNext, 16u);  // nothing uploaded
}

TEST(ModuleLoader, ChannelCountCountsGaps) {
  S3mSong s;
  s.channels.fill(0xFF);
  s.channels[0] = 0;
  s.channels[6] = 9;
  MusicFixture f(s, false);
  EXPECT_EQ(f.m().ChannelCount, 7);
  s.channels.fill(0xFF);
  MusicFixture none(s, false);
  EXPECT_EQ(none.m().ChannelCount, 1);
}

TEST(ModuleLoader, PansComeFromTheTableTheSettingsOrTheDefault) {
  S3mSong s;
  s.pan_table = true;
  s.pans.fill(0);
  s.pans[0] = 0x20 | 5;  // valid: 5
  s.pans[1] = 0x05;      // not valid: channel 1's setting 8 is right-hand -> 12
  s.pans[2] = 0x0E;      // not valid: setting 1 is left-hand -> 3
  s.pans[3] = 0x20 | 15;
  MusicFixture f(s, false);
  EXPECT_EQ(f.m().ChannelPan[0], 5);
  EXPECT_EQ(f.m().ChannelPan[1], 12);
  EXPECT_EQ(f.m().ChannelPan[2], 3);
  EXPECT_EQ(f.m().ChannelPan[3], 15);
  s.pan_table = false;
  MusicFixture plain(s, false);
  for (int c = 0; c < 32; ++c) EXPECT_EQ(plain.m().ChannelPan[c], c % 2 ? 12 : 3) << c;
  s.pan_table = true;
  s.master = 0x30;  // mono
  MusicFixture mono(s, false);
  for (int c = 0; c < 32; ++c) EXPECT_EQ(mono.m().ChannelPan[c], 8) << c;
}

TEST(ModuleLoader, SamplesLandInCardMemoryWithTheirGuardBytes) {
  S3mSong s;
  S3mSample empty;
  s.samples = {Ramp(10), empty, Ramp(20, true, 4), Ramp(6)};
  MusicFixture f(s, false);
  ASSERT_TRUE(f.conversion.ok) << f.conversion.error;
  const uint8_t* dram = f.t.machine.gus.Dram();
  const auto& addr = f.m().SampleAddressTable;
  // 1: ten bytes at 16, the byte after = the last value, then the silent bytes.
  EXPECT_EQ(addr[1], 16u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(dram[16 + k], static_cast<uint8_t>(0x10 + 3 * k)) << k;
  EXPECT_EQ(dram[26], static_cast<uint8_t>(0x10 + 27));
  EXPECT_EQ(dram[27], 0);
  // 2: length 0 takes two bytes that read zero.
  EXPECT_EQ(addr[2], 16u + 12);
  EXPECT_EQ(dram[28], 0);
  EXPECT_EQ(dram[29], 0);
  // 3: a loop ending at the length: the loop start's value in the two bytes after.
  EXPECT_EQ(addr[3], 30u);
  const uint8_t loop_start_value = static_cast<uint8_t>(0x10 + 3 * 4);
  EXPECT_EQ(dram[30 + 20], loop_start_value);
  EXPECT_EQ(dram[30 + 21], loop_start_value);
  EXPECT_EQ(addr[4], 30u + 21 + 2);
  EXPECT_EQ(f.m().CardMemoryNext, addr[4] + 6 + 1 + 1);
  for (int a = 0; a < 16; ++a) EXPECT_EQ(dram[a], 0) << a;  // the parking area stays silent
}

TEST(ModuleLoader, TablesAndCardSettingsAfterLoading) {
  S3mSong s;
  s.speed = 5;
  s.tempo = 140;
  s.samples = {Ramp(10), Ramp(12)};
  s.patterns.resize(22);
  MusicFixture f(s, false);
  const MusicState& m = f.m();
  EXPECT_EQ(m.InitialSpeed, 5);
  EXPECT_EQ(m.InitialTempo, 140);
  EXPECT_EQ(m.InstrumentCount, 2);
  EXPECT_EQ(m.PlayedChannelCount, 10);
  EXPECT_EQ(m.FrequencyConstant, kFrequencyConstants[0]);
  EXPECT_EQ(f.t.machine.gus.ActiveVoices(), 14);
  for (int p = 0; p < 22; ++p) EXPECT_NE(m.PatternTable[p], nullptr) << p;
  EXPECT_EQ(m.PatternTable[0], f.view.second_block);
  EXPECT_EQ(m.PatternTable[19], f.view.second_block + 19 * 3200);
  EXPECT_EQ(m.PatternTable[20], f.view.first_block + f.view.first_block_patterns);
  for (int p = 22; p < 128; ++p) EXPECT_EQ(m.PatternTable[p], nullptr) << p;
  for (uint8_t b : m.InstrumentTable[0]) EXPECT_EQ(b, 0);
  EXPECT_EQ(m.InstrumentTable[2][0x10], 12);
  for (uint8_t b : m.InstrumentTable[3]) EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace q2

namespace q2 {
namespace {

// The song the build embeds.
std::string EmbeddedSongFile() {
  return std::string(Q2_SOURCE_DIR) + "/assets/music/song.s3m";
}

TEST(EmbeddedModule, IsTheSongFileConvertedByTheRunTimeConverter) {
  std::ifstream in(EmbeddedSongFile(), std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const S3mConversion c = ConvertS3m(file.data(), file.size());
  ASSERT_TRUE(c.ok) << c.error;
  const ModuleImage& e = EmbeddedModule();
  ASSERT_EQ(e.first_block_size, c.image.first_block.size());
  ASSERT_EQ(e.second_block_size, c.image.second_block.size());
  EXPECT_TRUE(std::equal(c.image.first_block.begin(), c.image.first_block.end(), e.first_block));
  EXPECT_TRUE(std::equal(c.image.second_block.begin(), c.image.second_block.end(), e.second_block));
  EXPECT_EQ(e.sample_bodies, c.image.layout.sample_bodies);
  EXPECT_EQ(e.instrument_headers, c.image.layout.instrument_headers);
  EXPECT_EQ(e.first_block_patterns, c.image.layout.first_block_patterns);
  EXPECT_EQ(e.header, c.image.layout.header);
  EXPECT_EQ(e.pattern_count, c.image.layout.pattern_count);
}

TEST(EmbeddedModule, LoadsWhenNoOtherModuleIsGiven) {
  testing::TestMachine t;
  InstallDivideGuard(t.intro);
  DetectCard(t.intro);
  ResetCard(t.intro);
  InitPlayer(t.intro);
  LoadModule(t.intro);
  EXPECT_EQ(t.intro.music.ModuleLoadFailed, 0);
  EXPECT_EQ(t.intro.music.ModuleLoaded, 1);
  EXPECT_EQ(t.intro.music.ChannelCount, 10);
  EXPECT_GT(t.intro.music.CardMemoryNext, 16u);
}

}  // namespace
}  // namespace q2
