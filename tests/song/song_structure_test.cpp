// The committed song against what the intro's player and its image need:
// channel layout, timing that keeps the pictures in step, the effects the
// player implements, the sample budget and clean samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "song/s3m_reader.h"

namespace q2::testing {
namespace {

constexpr int kChannels = 10;
constexpr int kOrders = 28;

const S3mModule& Song() {
  static const S3mModule song =
      ReadS3m(std::filesystem::path(Q2_SOURCE_DIR) / "assets/music/song.s3m");
  return song;
}

// Calls check(order index, row, channel, cell) for every cell the song plays.
template <typename Check>
void ForEachPlayedCell(Check check) {
  const S3mModule& m = Song();
  for (size_t o = 0; o < m.orders.size() && m.orders[o] != 0xFF; ++o) {
    if (m.orders[o] >= m.patterns.size()) continue;  // reported by the order test
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 32; ++c) check(o, r, c, m.patterns[m.orders[o]][r][c]);
  }
}

std::string At(size_t order, int row, int channel) {
  return "order " + std::to_string(order) + " row " + std::to_string(row) + " channel " +
         std::to_string(channel);
}

TEST(SongModule, HasTenStereoChannelsWithADefaultPanTable) {
  const S3mModule& m = Song();
  EXPECT_NE(m.master & 0x80, 0) << "stereo bit";
  EXPECT_EQ(m.default_pan_flag, 0xFC);
  for (int c = 0; c < 32; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    if (c < kChannels) {
      EXPECT_LT(m.channel_settings[c], 16) << "enabled";
      EXPECT_NE(m.pan_table[c] & 0x20, 0) << "pan given";
    } else {
      EXPECT_GE(m.channel_settings[c], 16) << "disabled";
    }
  }
  // The player copies the first 500 bytes as the header; the pan table must be inside.
  EXPECT_LE(m.pan_table_offset + 32, 500u);
}

TEST(SongModule, PlaysTwentyEightWholeOrdersAtSpeedSix) {
  const S3mModule& m = Song();
  EXPECT_EQ(m.speed, 6);
  EXPECT_GE(m.tempo, 125);
  EXPECT_LE(m.tempo, 135);
  EXPECT_LE(m.pattern_count, 26);
  ASSERT_GT(m.orders.size(), static_cast<size_t>(kOrders)) << "the end marker must be in the list";
  for (int o = 0; o < kOrders; ++o) {
    EXPECT_LT(m.orders[o], m.pattern_count) << "order " << o;
  }
  EXPECT_EQ(m.orders[kOrders], 0xFF) << "the song ends after order 27";
  // Nothing may move the position or stretch a row: the song then ends on
  // row 63 of order 27, and order n starts at scene time n.
  ForEachPlayedCell([](size_t o, int r, int c, const S3mCell& cell) {
    const char letter = static_cast<char>('A' - 1 + cell.command);
    const uint8_t sub = cell.info >> 4;
    const bool timing = letter == 'A' || letter == 'B' || letter == 'C' || letter == 'T' ||
                        (letter == 'S' && (sub == 0xB || sub == 0xE));
    EXPECT_FALSE(cell.command != 0 && timing) << At(o, r, c) << " has timing effect " << letter;
  });
}

TEST(SongModule, UsesOnlyEffectsThePlayerImplements) {
  const S3mModule& m = Song();
  // Effects whose zero parameter means "repeat the last one" are always
  // spelled out, as the players keep those memories differently.
  const std::set<char> allowed = {'D', 'E', 'F', 'G', 'J', 'O', 'Q', 'S', 'X'};
  const std::set<char> needs_parameter = {'D', 'E', 'F', 'G', 'J', 'O', 'Q'};
  ForEachPlayedCell([&](size_t o, int r, int c, const S3mCell& cell) {
    const std::string at = At(o, r, c);
    if (c >= kChannels) {
      EXPECT_TRUE(cell.note == 0xFF && cell.command == 0 && cell.volume == 0xFF) << at;
      return;
    }
    if (cell.note < 0xFE) {
      EXPECT_LE(cell.note & 0x0F, 11) << at << " semitone";
    }
    if (cell.note < 0xFE) {
      EXPECT_GE(cell.instrument, 1) << at << " note without instrument";
    }
    EXPECT_LE(cell.instrument, m.instrument_count) << at;
    if (cell.volume != 0xFF) {
      EXPECT_LE(cell.volume, 64) << at;
    }
    if (cell.command == 0) return;
    const char letter = static_cast<char>('A' - 1 + cell.command);
    EXPECT_TRUE(allowed.count(letter)) << at << " effect " << letter;
    if (needs_parameter.count(letter)) {
      EXPECT_NE(cell.info, 0) << at << " effect " << letter;
    }
    if (letter == 'X') {
      EXPECT_LE(cell.info, 0x80) << at;
    }
    if (letter == 'S') {
      const uint8_t sub = cell.info >> 4, x = cell.info & 0x0F;
      EXPECT_TRUE(sub == 0x8 || ((sub == 0xC || sub == 0xD) && x > 0))
          << at << " S" << std::hex << +cell.info;
    }
  });
}

TEST(SongModule, SamplesFitTheImageBudget) {
  const S3mModule& m = Song();
  ASSERT_GE(m.samples.size(), 1u);
  EXPECT_LE(m.samples.size(), 7u);
  EXPECT_EQ(m.sample_format, 2) << "unsigned samples";
  size_t total = 0;
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const S3mSample& s = m.samples[i];
    SCOPED_TRACE("sample " + std::to_string(i + 1));
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.pack, 0);
    EXPECT_EQ(s.flags & ~1, 0) << "8-bit mono";
    EXPECT_GT(s.length, 0u);
    EXPECT_LT(s.length, 8000u);
    EXPECT_LE(s.volume, 64);
    EXPECT_GT(s.c2_rate, 0u);
    EXPECT_LE(s.c2_rate, 0xFFFFu) << "the player divides by a 16-bit rate";
    EXPECT_EQ(s.player_loop_flag != 0, (s.flags & 1) != 0) << "both loop flags agree";
    if (s.flags & 1) {
      EXPECT_LT(s.loop_start, s.loop_end);
      EXPECT_LE(s.loop_end, s.length);
    }
    total += s.length;
  }
  EXPECT_LE(total, 45000u);
  // First image block: bodies, 80-byte headers, six 3200-byte patterns, the header.
  EXPECT_LE(total + 80 * m.samples.size() + 6 * 3200 + 500, 65536u);
}

double Mean(const std::vector<uint8_t>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += v[i];
  return sum / static_cast<double>(to - from) - 128.0;
}

// A click is a step far larger than the waveform's own steps around it.
double RmsStep(const std::vector<uint8_t>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from + 1; i < to; ++i) {
    const double d = static_cast<double>(v[i]) - v[i - 1];
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(to - from - 1));
}

TEST(SongModule, SamplesHaveNoDcOffsetAndNoClicks) {
  const S3mModule& m = Song();
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const S3mSample& s = m.samples[i];
    SCOPED_TRACE("sample " + std::to_string(i + 1));
    const std::vector<uint8_t>& v = s.body;
    ASSERT_GE(v.size(), 16u);
    if (s.flags & 1) {
      // What repeats is the loop: it carries no DC and joins without a jump.
      EXPECT_LT(std::fabs(Mean(v, s.loop_start, s.loop_end)), 0.5);
      const double seam = std::fabs(static_cast<double>(v[s.loop_start]) - v[s.loop_end - 1]);
      EXPECT_LE(seam, 3.0 * RmsStep(v, s.loop_start, s.loop_end) + 1.0) << "loop seam";
      EXPECT_LE(std::abs(v[0] - 128), 2) << "starts from silence";
    } else {
      EXPECT_LT(std::fabs(Mean(v, 0, v.size())), 0.5);
      EXPECT_LE(std::abs(v.front() - 128), 2) << "starts from silence";
      EXPECT_LE(std::abs(v.back() - 128), 1) << "ends in silence";
    }
  }
}

}  // namespace
}  // namespace q2::testing
