// The S3M converter: the image layout, effect mapping, sample and pattern
// conversion, the limits it checks and the files it rejects.
#include "music/s3m_convert.h"

#include <gtest/gtest.h>

#include <functional>

#include "music_fixture.h"
#include "s3m_builder.h"

namespace q2 {
namespace {

using testing::BuildS3m;
using testing::Fx;
using testing::Note;
using testing::S3mEvent;
using testing::S3mSample;
using testing::S3mSong;

// The file bytes are gone when this returns, so the tests rely on the result holding its own data.
S3mConversion Convert(const S3mSong& song) {
  const std::vector<uint8_t> f = BuildS3m(song);
  return ConvertS3m(f.data(), f.size());
}

// The bytes run through 128 to 177 in steps of 7 modulo 50. The loop end is set to the full length
// even without a loop, so a test can switch the loop on or move its ends separately.
S3mSample Sample(size_t length, bool loop = false) {
  S3mSample s;
  s.pcm.resize(length);
  for (size_t i = 0; i < length; ++i) s.pcm[i] = static_cast<uint8_t>(128 + (i * 7) % 50);
  s.loop = loop;
  s.loop_end = static_cast<uint32_t>(length);
  return s;
}

// Patterns 0 to 19 lie in the second block, later ones in the first block behind the instrument
// headers. With ten channels, row 5 channel 9 is cell 5 * 10 + 9 = 59. Patterns stay kPatternBytes
// apart whatever the channel count; only the row stride shrinks, so channels must match the song.
// The pointer is good as long as c is.
const uint8_t* CellOf(const S3mConversion& c, int pattern, int row, int channel,
                      int channels = 10) {
  const uint8_t* base = pattern < 20
                            ? c.image.second_block.data() + pattern * kPatternBytes
                            : c.image.first_block.data() + c.image.layout.first_block_patterns +
                                  (pattern - 20) * kPatternBytes;
  return base + (row * channels + channel) * kCellBytes;
}

// Matches any part of a warning, so the text passed must be long enough to single out the one
// meant.
bool HasWarning(const S3mConversion& c, const std::string& part) {
  for (const auto& w : c.warnings) {
    if (w.find(part) != std::string::npos) return true;
  }
  return false;
}

// Checks the mapping alone, without building a file.
TEST(S3mEffects, LettersMapToThePlayersCodes) {
  struct Case {
    char letter;
    uint8_t info;
    uint8_t effect, param;
    bool dropped;
  };
  // Most parameters pass through unchanged. The exception is S, whose high nibble is a
  // sub-command: SB2 becomes 0x62 under code 14, while S8, SC, SD and SE keep their nibble.
  // Dropped effects come back as code 0xFF with parameter 0, so nothing of them reaches the cell.
  const Case cases[] = {
      {'A', 6, 16, 6, false},       {'B', 3, 11, 3, false},       {'C', 0x12, 13, 0x12, false},
      {'D', 0x0F, 21, 0x0F, false}, {'E', 0xF2, 17, 0xF2, false}, {'F', 0xE1, 18, 0xE1, false},
      {'G', 8, 3, 8, false},        {'H', 0x44, 4, 0x44, false},  {'J', 0x37, 0, 0x37, false},
      {'K', 0x03, 6, 0x03, false},  {'L', 0x20, 5, 0x20, false},  {'O', 2, 9, 2, false},
      {'Q', 0x13, 22, 0x13, false}, {'T', 150, 15, 150, false},   {'V', 40, 23, 40, false},
      {'X', 0x80, 8, 0x80, false},  {'S', 0x83, 14, 0x83, false}, {'S', 0xB2, 14, 0x62, false},
      {'S', 0xC3, 14, 0xC3, false}, {'S', 0xD2, 14, 0xD2, false}, {'S', 0xE4, 14, 0xE4, false},
      {'S', 0x13, 0xFF, 0, true},   {'S', 0x21, 0xFF, 0, true},   {'S', 0xA1, 0xFF, 0, true},
      {'I', 0x11, 0xFF, 0, true},   {'R', 0x11, 0xFF, 0, true},   {'U', 0x11, 0xFF, 0, true},
      {'M', 0x11, 0xFF, 0, true},   {'Z', 0x11, 0xFF, 0, true},
  };
  for (const Case& c : cases) {
    const MappedEffect e = MapS3mEffect(Fx(c.letter), c.info);
    EXPECT_EQ(CodeOf(e.effect), c.effect) << c.letter << std::hex << int{c.info};
    EXPECT_EQ(e.param, c.param) << c.letter << std::hex << int{c.info};
    EXPECT_EQ(e.dropped, c.dropped) << c.letter << std::hex << int{c.info};
  }
  // Command 0 is an empty effect column. It gives the same 0xFF as an unsupported letter, and the
  // dropped flag is what tells the two apart.
  EXPECT_EQ(CodeOf(MapS3mEffect(0, 0x12).effect), 0xFF);
  EXPECT_FALSE(MapS3mEffect(0, 0x12).dropped);
}

// Traces the offsets with small sizes. The bodies take 100 + 37 + 0 = 137 bytes, three instrument
// headers 240 more, and patterns 20 to 22 another 9600, which puts the module header at 9977. The
// other 20 patterns fill the second block.
TEST(S3mConvert, ImageLayoutFollowsTheTwoBlocks) {
  S3mSong s;
  s.samples = {Sample(100), Sample(37, true), Sample(0)};
  // Type 0 is an empty instrument slot. It still gets a header and a body offset, which equals the
  // end of the bodies because it adds no bytes.
  s.samples[2].type = 0;
  s.patterns.resize(23);
  s.orders = {0, 22, 0xFF};
  const S3mConversion c = Convert(s);
  ASSERT_TRUE(c.ok) << c.error;
  const ModuleImage& l = c.image.layout;
  EXPECT_EQ(l.sample_bodies[0], 0u);
  EXPECT_EQ(l.sample_bodies[1], 100u);
  EXPECT_EQ(l.sample_bodies[2], 137u);
  EXPECT_EQ(l.instrument_headers, 137u);
  EXPECT_EQ(l.first_block_patterns, 137u + 3 * 80);
  EXPECT_EQ(l.header, 137u + 3 * 80 + 3 * 3200);
  EXPECT_EQ(c.image.first_block.size(), l.header + 500u);  // the header ends the block
  EXPECT_EQ(c.image.second_block.size(), 20u * 3200);
  EXPECT_EQ(l.pattern_count, 23);
  // The order list has its end marker, so the converter has nothing to insert and the header copy
  // must equal the file's first 500 bytes.
  const std::vector<uint8_t> file = BuildS3m(s);
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 500, c.image.first_block.begin() + l.header));
}

// Each stored byte is the difference from the one before, modulo 256, starting from 0.
TEST(S3mConvert, SampleBodiesAreDeltaCodedUnsigned) {
  S3mSong s;
  S3mSample smp;
  smp.pcm = {0x80, 0x80, 0x85, 0x80, 0x00, 0xFF};
  s.samples = {smp};
  S3mConversion c = Convert(s);
  ASSERT_TRUE(c.ok) << c.error;
  // 0x80 - 0 = 0x80, then 0x80 - 0x80 = 0, 0x85 - 0x80 = 5, 0x80 - 0x85 = 0xFB, 0x00 - 0x80 = 0x80
  // and 0xFF - 0x00 = 0xFF.
  const std::vector<uint8_t> expected = {0x80, 0x00, 0x05, 0xFB, 0x80, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(c.image.first_block.begin(), c.image.first_block.begin() + 6),
            expected);
  // A signed module's bytes are made unsigned first.
  s.signed_samples = true;
  // The same wave as above with the top bit of each byte flipped, so the expected deltas do not
  // change.
  s.samples[0].pcm = {0x00, 0x00, 0x05, 0x00, 0x80, 0x7F};
  c = Convert(s);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(std::vector<uint8_t>(c.image.first_block.begin(), c.image.first_block.begin() + 6),
            expected);
}

TEST(S3mConvert, InstrumentHeadersCarryTheLoopFlagAndSaneFields) {
  struct Case {
    bool loop;
    uint32_t loop_start, loop_end;
    uint8_t volume;
    uint8_t flag;
    uint32_t start_out, end_out;
    uint8_t volume_out;
    const char* warning;
  };
  // All bodies are 100 bytes long. An end past the body is pulled back to 100, a loop whose start
  // equals its end is switched off, and a volume above 64 becomes 64, each with a warning. An
  // unlooped sample gets zeros for both loop ends without one, since nothing audible is lost.
  const Case cases[] = {
      {true, 10, 100, 64, 1, 10, 100, 64, nullptr},
      {false, 10, 100, 40, 0, 0, 0, 40, nullptr},
      {true, 10, 500, 64, 1, 10, 100, 64, "loop end 500 limited"},
      {true, 100, 100, 64, 0, 0, 0, 64, "empty loop"},
      {true, 0, 100, 80, 1, 0, 100, 64, "default volume 80 limited to 64"},
  };
  for (const Case& k : cases) {
    S3mSong s;
    s.samples = {Sample(100, k.loop)};
    s.samples[0].loop_start = k.loop_start;
    s.samples[0].loop_end = k.loop_end;
    s.samples[0].volume = k.volume;
    const S3mConversion c = Convert(s);
    ASSERT_TRUE(c.ok) << c.error;
    // The header of instrument 1. Length, loop ends and volume sit at the file's own offsets, but
    // the loop flag is read at 0x24, not at the file's 0x1F.
    const uint8_t* r = c.image.first_block.data() + c.image.layout.instrument_headers;
    auto get32 = [&](int o) {
      return uint32_t(r[o] | r[o + 1] << 8 | r[o + 2] << 16 | r[o + 3] << 24);
    };
    EXPECT_EQ(r[0x24], k.flag) << k.loop_end;
    EXPECT_EQ(get32(0x10), 100u);
    EXPECT_EQ(get32(0x14), k.start_out) << k.loop_end;
    EXPECT_EQ(get32(0x18), k.end_out) << k.loop_end;
    EXPECT_EQ(r[0x1C], k.volume_out);
    if (k.warning) {
      EXPECT_TRUE(HasWarning(c, k.warning)) << k.warning;
    } else {
      EXPECT_TRUE(c.warnings.empty());
    }
  }
}

// A cell is note, instrument, volume, effect and parameter. Missing notes, volumes and effects are
// 0xFF; a missing instrument or parameter is 0.
TEST(S3mConvert, PatternsUnpackIntoCellsWithEmptyDefaults) {
  S3mSong s;
  s.samples = {Sample(10)};
  // Row 63 is listed before rows 7 and 8 on purpose or not without harm: PackPattern sorts the
  // events first.
  s.patterns = {{{.row = 0, .channel = 0, .note = Note(4, 0), .instrument = 1, .volume = 30},
                 {.row = 5, .channel = 9, .note = 0xFE},
                 {.row = 63, .channel = 3, .command = Fx('G'), .info = 7},
                 {.row = 7, .channel = 2, .command = Fx('S'), .info = 0xB3},
                 {.row = 8, .channel = 2, .command = Fx('I'), .info = 0x11}}};
  const S3mConversion c = Convert(s);
  ASSERT_TRUE(c.ok) << c.error;
  const std::vector<std::vector<uint8_t>> expect = {
      {0x40, 1, 30, 0xFF, 0},    {0xFE, 0, 0xFF, 0xFF, 0}, {0xFF, 0, 0xFF, 3, 7},
      {0xFF, 0, 0xFF, 14, 0x63}, {0xFF, 0, 0xFF, 0xFF, 0}, {0xFF, 0, 0xFF, 0xFF, 0}};
  // Goes with expect by index. Row 8 held only the unsupported I11, so it must look just like row
  // 1, which had no event at all.
  const int where[][2] = {{0, 0}, {5, 9}, {63, 3}, {7, 2}, {8, 2}, {1, 1}};
  for (int i = 0; i < 6; ++i) {
    const uint8_t* cell = CellOf(c, 0, where[i][0], where[i][1]);
    EXPECT_EQ(std::vector<uint8_t>(cell, cell + 5), expect[i]) << "row " << where[i][0];
  }
  EXPECT_TRUE(HasWarning(c, "effect I is not supported: 1 use"));
}

TEST(S3mConvert, FewerChannelsGiveANarrowerRowStride) {
  S3mSong s;
  // The default table has ten channels on, so it is cleared before two are set.
  s.channels.fill(0xFF);
  s.channels[0] = 0;
  s.channels[2] = 8;  // channel 1 is a gap; three channels
  s.patterns = {
      {{.row = 1, .channel = 2, .note = Note(5, 2)}, {.row = 1, .channel = 1, .note = Note(5, 3)}}};
  // The channel count is the highest used index plus one, so the gap at index 1 still takes a cell
  // in each row.
  const S3mConversion c = Convert(s);
  ASSERT_TRUE(c.ok) << c.error;
  // Row 1, channel 2 is cell 1 * 3 + 2 = 5; with ten channels it would be cell 12.
  EXPECT_EQ(CellOf(c, 0, 1, 2, 3)[0], Note(5, 2));
  EXPECT_EQ(CellOf(c, 0, 1, 1, 3)[0], 0xFF);  // the disabled channel's note is dropped
  // Messages count channels from 1, so index 1 is reported as channel 2.
  EXPECT_TRUE(HasWarning(c, "channel 2, which does not play"));
}

TEST(S3mConvert, WarnsAboutPatternLoopsThatRepeatForEver) {
  S3mSong s;
  // Three cases: a loop back on row 0 itself, a loop whose start was set by SB0 on the same
  // channel in row 4, and a loop on a channel with no SB0 in its pattern. Only the second may pass
  // without a warning.
  s.patterns = {{{.row = 0, .channel = 0, .command = Fx('S'), .info = 0xB2}},
                {{.row = 4, .channel = 0, .command = Fx('S'), .info = 0xB0},
                 {.row = 8, .channel = 0, .command = Fx('S'), .info = 0xB2}},
                {{.row = 8, .channel = 1, .command = Fx('S'), .info = 0xB2}}};
  s.orders = {0, 1, 2, 0xFF};
  const S3mConversion c = Convert(s);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_TRUE(HasWarning(c, "pattern 0 row 0: pattern loop on row 0"));
  // The blank after the 1 keeps the search from matching a pattern number that merely begins with
  // 1.
  EXPECT_FALSE(HasWarning(c, "pattern 1 "));
  EXPECT_TRUE(HasWarning(c, "pattern 2 row 8: pattern loop without its own SB0"));
}

// Such references are mended with a warning, not rejected, so the conversion must still succeed.
TEST(S3mConvert, WarnsAboutOrdersAndInstrumentsThatDoNotExist) {
  S3mSong s;
  s.samples = {Sample(10)};
  // Only pattern 0 exists, and only instrument 1, so order 1 and the event's instrument 3 both
  // point at nothing.
  s.orders = {0, 5, 0xFF};
  s.patterns = {{{.row = 2, .channel = 0, .note = Note(4, 0), .instrument = 3}}};
  const S3mConversion c = Convert(s);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_TRUE(HasWarning(c, "order 1 names pattern 5"));
  EXPECT_TRUE(HasWarning(c, "instrument 3 does not exist"));
  // The cell's instrument is cleared to 0, which is the value for none.
  EXPECT_EQ(CellOf(c, 0, 2, 0)[1], 0);
  S3mSong no_end = s;
  no_end.orders = {0, 0};
  EXPECT_TRUE(HasWarning(Convert(no_end), "no end marker"));
}

// Trackers play every order the header counts when the list has no end
// marker; the converter ends the image's list there so the player does too.
TEST(S3mConvert, OrderListWithoutEndMarkerEndsAfterTheHeadersCount) {
  S3mSong s;
  s.patterns = {{}, {}};
  s.orders = {0, 1, 0};
  s.pan_table = true;
  s.pans.fill(0);
  // Bit 0x20 marks the entry as set and the low four bits are the pan position, hence 5 and 14
  // below.
  s.pans[0] = 0x20 | 5;
  s.pans[9] = 0x20 | 14;
  testing::MusicFixture f(s, false);
  ASSERT_TRUE(f.conversion.ok) << f.conversion.error;
  EXPECT_TRUE(HasWarning(f.conversion, "no end marker: one is added after its 3 orders"));
  // The added marker is not counted as an order.
  EXPECT_EQ(f.m().SongLength, 3);
  EXPECT_EQ(f.m().OrderTable[1], 1);
  EXPECT_EQ(f.m().OrderTable[3], 0xFF);
  // The pan table moved with the list.
  EXPECT_EQ(f.m().ChannelPan[0], 5);
  // The marker makes the list one byte longer, which shifts the table behind it. Reading it at the
  // old place would give neighbouring entries.
  EXPECT_EQ(f.m().ChannelPan[9], 14);

  S3mSong full;
  // The header needs just 96 + 256 + 2 = 354 bytes, so it is the number of orders that is tested
  // here, not the room.
  full.orders.assign(256, 0);
  testing::MusicFixture f256(full, false);
  ASSERT_TRUE(f256.conversion.ok) << f256.conversion.error;
  EXPECT_TRUE(HasWarning(f256.conversion, "plays its first 255 orders"));
  EXPECT_EQ(f256.m().SongLength, 255);

  // No room in the player's 500 header bytes for the marker.
  S3mSong tight;
  tight.orders.assign(254, 0);
  // These samples have no bodies and serve to lengthen the pointer table by 148 bytes. The error
  // text is checked too, so that a failure for another reason does not pass.
  tight.samples.resize(74);  // 0x60 + 254 + 2 * 74 + 2 * 1 = 500
  const S3mConversion c = Convert(tight);
  EXPECT_FALSE(c.ok);
  EXPECT_NE(c.error.find("no end marker"), std::string::npos) << c.error;
}

// A warning that may come once per note, order or pattern is one line with
// a count.
TEST(S3mConvert, RepeatedWarningsAreCountedInOneLine) {
  // Two patterns of 64 * 10 notes name a missing instrument, which makes 1280 warnings: the first
  // is spelled out and 1279 are counted. Orders 2 and 3 name missing patterns, so that line counts
  // one more.
  S3mSong s;  // no instruments at all
  std::vector<S3mEvent> notes;
  for (int row = 0; row < 64; ++row) {
    for (int channel = 0; channel < 10; ++channel) {
      notes.push_back({.row = row, .channel = channel, .note = Note(4, 0), .instrument = 1});
    }
  }
  s.patterns = {notes, notes};
  s.orders = {0, 1, 7, 8, 0xFF};
  const S3mConversion c = Convert(s);
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(c.warnings.size(), 2u);
  EXPECT_EQ(c.warnings[0],
            "order 2 names pattern 7, which the module lacks: it plays as empty (and 1 more like "
            "it)");
  EXPECT_EQ(c.warnings[1],
            "pattern 0 row 0: instrument 1 does not exist, dropped (and 1279 more like it)");
}

TEST(S3mConvert, RejectsWhatThePlayerCannotHold) {
  struct Case {
    std::string what;
    std::function<void(S3mSong&)> change;
    std::string error;
  };
  // Each change breaks one limit of a default song. Channels are counted up to the highest used
  // index, so one at index 12 gives 13 even with 10 and 11 unused. In the 500-byte case, 96 + 410
  // + 2 = 508.
  const std::vector<Case> cases = {
      {"11 channels", [](S3mSong& s) { s.channels[10] = 5; }, "uses 11 channels"},
      {"a channel at index 12", [](S3mSong& s) { s.channels[12] = 3; }, "uses 13 channels"},
      {"27 patterns", [](S3mSong& s) { s.patterns.resize(27); }, "27 patterns"},
      {"a sample in instrument 8", [](S3mSong& s) { s.samples.resize(8, Sample(10)); },
       "instrument 8: only instruments 1 to 7"},
      {"8000-byte body", [](S3mSong& s) { s.samples = {Sample(8000)}; }, "shorter than 8000"},
      {"16-bit",
       [](S3mSong& s) {
         s.samples = {Sample(10)};
         s.samples[0].extra_flags = 4;
       },
       "16-bit"},
      {"stereo",
       [](S3mSong& s) {
         s.samples = {Sample(10)};
         s.samples[0].extra_flags = 2;
       },
       "stereo"},
      {"packed",
       [](S3mSong& s) {
         s.samples = {Sample(10)};
         s.samples[0].pack = 1;
       },
       "packed"},
      {"AdLib",
       [](S3mSong& s) {
         s.samples = {Sample(10)};
         s.samples[0].type = 2;
       },
       "AdLib"},
      {"unknown instrument type",
       [](S3mSong& s) {
         s.samples = {Sample(10)};
         s.samples[0].type = 0xFF;
       },
       "instrument 1 has the unknown type 255"},
      {"first block too big",
       [](S3mSong& s) {
         // Every body is one byte under the 8000 limit, yet the sum is too large: 7 * 7999 + 7 *
         // 80 + 6 * 3200 + 500 = 76253 bytes. Six of the 26 patterns go to the first block.
         s.samples.assign(7, Sample(7999));
         s.patterns.resize(26);
       },
       "one block holds 65536"},
      {"end marker first",
       [](S3mSong& s) {
         s.orders = {0xFF, 0};
       },
       "begins with its end marker"},
      {"only skip markers",
       [](S3mSong& s) {
         // The list is neither empty nor ended at once, but after the skip markers there is
         // nothing to play.
         s.orders = {0xFE, 0xFE, 0xFF};
       },
       "no pattern"},
      {"empty order list", [](S3mSong& s) { s.orders = {}; }, "empty"},
      {"header over 500 bytes", [](S3mSong& s) { s.orders.assign(410, 0); }, "keeps the first 500"},
      {"sample data past the end",
       [](S3mSong& s) {
         s.samples = {Sample(10)};
         // Under the 8000 limit, so the check against the file's end is the one that has to catch
         // it.
         s.samples[0].length_override = 5000;
       },
       "outside the file"},
  };
  for (const Case& k : cases) {
    S3mSong s;
    k.change(s);
    const S3mConversion c = Convert(s);
    EXPECT_FALSE(c.ok) << k.what;
    EXPECT_NE(c.error.find(k.error), std::string::npos) << k.what << ": " << c.error;
    // An error is a single line of text, whatever its cause.
    EXPECT_EQ(c.error.find('\n'), std::string::npos) << k.what;
  }
}

TEST(S3mConvert, RejectsMalformedAndTruncatedFiles) {
  S3mSong s;
  s.samples = {Sample(50)};
  s.patterns = {{{.row = 3, .channel = 1, .note = Note(4, 0), .instrument = 1}}};
  const std::vector<uint8_t> good = BuildS3m(s);
  // The untouched file must convert, or the failures below would prove nothing.
  ASSERT_TRUE(ConvertS3m(good.data(), good.size()).ok);
  // Every truncation is either rejected with a message or (past the last byte used) accepted.
  for (size_t n = 0; n < good.size(); ++n) {
    const S3mConversion c = ConvertS3m(good.data(), n);
    if (!c.ok) {
      EXPECT_FALSE(c.error.empty()) << n;
    }
    // 0x60 bytes is the fixed header before the order list, so anything shorter cannot be a
    // module.
    if (n < 0x60) {
      EXPECT_FALSE(c.ok) << n;
    }
  }
  std::vector<uint8_t> bad = good;
  // Spoils the first letter of the signature, leaving the rest of the file good.
  bad[0x2C] = 'X';
  EXPECT_NE(ConvertS3m(bad.data(), bad.size()).error.find("SCRM"), std::string::npos);
  // With a size of 0 the pointer must not be read.
  EXPECT_FALSE(ConvertS3m(nullptr, 0).ok);
}

}  // namespace
}  // namespace q2
