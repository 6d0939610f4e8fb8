/*
 * ReadS3m loads a whole file into memory and hands the bytes to an S3mParser, which owns them from
 * then on. Parse walks the header and tables front to back, since the place of each table follows
 * from the counts before it, and then follows the collected offsets to the samples and patterns.
 * Every access goes through Need, so a bad offset throws instead of giving a partial module. A
 * parser yields one result, because Parse moves the module out.
 */
#pragma once
// A small, independent reader of S3M modules for the song tests: it decodes
// the header, order list, default pans, sample headers and bodies and the
// packed patterns, checking every offset against the file's size.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace q2::testing {

// The defaults stand for empty fields. ReadPattern writes only the fields the packed data carries,
// so 0xFF in note or volume and 0 in instrument or command mean that nothing was stored.
struct S3mCell {
  uint8_t note = 0xFF, instrument = 0, volume = 0xFF, command = 0, info = 0;
};

struct S3mSample {
  uint8_t type = 0;
  uint32_t length = 0, loop_start = 0, loop_end = 0, c2_rate = 0;
  uint8_t volume = 0, pack = 0, flags = 0, player_loop_flag = 0;
  std::vector<uint8_t> body;  // unsigned 8-bit
};

struct S3mModule {
  std::vector<uint8_t> bytes;
  uint16_t order_count = 0, instrument_count = 0, pattern_count = 0, sample_format = 0;
  uint8_t global_volume = 0, speed = 0, tempo = 0, master = 0, default_pan_flag = 0;
  std::array<uint8_t, 32> channel_settings{};
  std::array<uint8_t, 32> pan_table{};
  size_t pan_table_offset = 0;
  std::vector<uint8_t> orders;
  std::vector<S3mSample> samples;
  std::vector<std::array<std::array<S3mCell, 32>, 64>> patterns;
};

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  // Stream-buffer iterators skip no whitespace, so every byte arrives unchanged. An empty file
  // gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class S3mParser {
 public:
  explicit S3mParser(std::vector<uint8_t> bytes) { m_.bytes = std::move(bytes); }

  S3mModule Parse() {
    if (U8(0x1D) != 16 || Text(0x2C, 4) != "SCRM") throw std::runtime_error("not an S3M module");
    m_.order_count = U16(0x20);
    m_.instrument_count = U16(0x22);
    m_.pattern_count = U16(0x24);
    m_.sample_format = U16(0x2A);
    m_.global_volume = U8(0x30);
    m_.speed = U8(0x31);
    m_.tempo = U8(0x32);
    m_.master = U8(0x33);
    m_.default_pan_flag = U8(0x35);
    for (size_t c = 0; c < 32; ++c) m_.channel_settings[c] = U8(0x40 + c);
    size_t at = 0x60;
    for (size_t i = 0; i < m_.order_count; ++i) m_.orders.push_back(U8(at++));
    std::vector<size_t> instrument_at, pattern_at;
    // Stored pointers count units of 16 bytes: 0x0012 leads to byte 0x120.
    for (size_t i = 0; i < m_.instrument_count; ++i, at += 2)
      instrument_at.push_back(U16(at) * 16u);
    for (size_t i = 0; i < m_.pattern_count; ++i, at += 2) pattern_at.push_back(U16(at) * 16u);
    m_.pan_table_offset = at;
    for (size_t c = 0; c < 32; ++c) m_.pan_table[c] = U8(at + c);
    for (size_t p : instrument_at) m_.samples.push_back(ReadSample(p));
    for (size_t p : pattern_at) m_.patterns.push_back(ReadPattern(p));
    return std::move(m_);
  }

 private:
  void Need(size_t at, size_t n) const {
    if (at + n > m_.bytes.size()) throw std::runtime_error("offset past the end of the file");
  }
  uint8_t U8(size_t at) const {
    Need(at, 1);
    return m_.bytes[at];
  }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
  // The cast comes before the shift because a uint16_t promotes to signed int, which a high word
  // of 0x8000 or more would overflow.
  uint32_t U32(size_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
  std::string Text(size_t at, size_t n) const {
    Need(at, n);
    return {m_.bytes.begin() + static_cast<std::ptrdiff_t>(at),
            m_.bytes.begin() + static_cast<std::ptrdiff_t>(at + n)};
  }

  S3mSample ReadSample(size_t at) const {
    S3mSample s;
    s.type = U8(at);
    // The body's position is a 24-bit count of 16-byte units with its high byte stored apart: 0x01
    // and 0x0002 give 0x10002, which is byte 0x100020.
    const size_t body = (static_cast<size_t>(U8(at + 0x0D)) << 16 | U16(at + 0x0E)) * 16;
    s.length = U32(at + 0x10);
    s.loop_start = U32(at + 0x14);
    s.loop_end = U32(at + 0x18);
    s.volume = U8(at + 0x1C);
    s.pack = U8(at + 0x1E);
    s.flags = U8(at + 0x1F);
    s.c2_rate = U32(at + 0x20);
    s.player_loop_flag = U8(at + 0x24);
    if (Text(at + 0x4C, 4) != "SCRS") throw std::runtime_error("sample header without SCRS");
    // This must precede the assign, as forming iterators past the end of the vector is undefined.
    Need(body, s.length);
    s.body.assign(m_.bytes.begin() + static_cast<std::ptrdiff_t>(body),
                  m_.bytes.begin() + static_cast<std::ptrdiff_t>(body + s.length));
    return s;
  }

  std::array<std::array<S3mCell, 32>, 64> ReadPattern(size_t at) const {
    std::array<std::array<S3mCell, 32>, 64> rows{};
    // The length word counts from its own first byte, so end is measured before at steps over it.
    const size_t end = at + U16(at);
    at += 2;
    for (size_t row = 0; row < 64; ++row) {
      for (;;) {
        if (at >= end) throw std::runtime_error("packed pattern ends early");
        const uint8_t what = U8(at++);
        if (what == 0) break;
        // The low five bits pick the channel and the high three say which fields follow: 0x23 is
        // channel 3 with a note and an instrument. A channel named twice in a row keeps earlier
        // fields that the later entry leaves out.
        S3mCell& cell = rows[row][what & 31];
        if (what & 0x20) {
          cell.note = U8(at++);
          cell.instrument = U8(at++);
        }
        if (what & 0x40) cell.volume = U8(at++);
        if (what & 0x80) {
          cell.command = U8(at++);
          cell.info = U8(at++);
        }
      }
    }
    return rows;
  }

  S3mModule m_;
};

inline S3mModule ReadS3m(const std::filesystem::path& path) {
  return S3mParser(ReadFileBytes(path)).Parse();
}

}  // namespace q2::testing
