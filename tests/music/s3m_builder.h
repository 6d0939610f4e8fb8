/*
 * Turns a plain description of a song into the bytes of a module file in memory, so a test states
 * just the fields it cares about and leaves the rest at defaults. BuildS3m appends the blocks in
 * file order and goes back to fill in offsets once a block's place is known. It uses PackPattern
 * to encode a pattern's events, and Put16, Put32 and Align16 for the byte work on one growing
 * vector. The description is not validated, so it can also yield a file that a converter has to
 * refuse.
 */
#pragma once
// Builds small S3M module files for tests: the header, order list,
// parapointers, optional pan table, sample headers and bodies, and packed
// patterns, laid out as a tracker writes them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace q2::testing {

struct S3mSample {
  std::vector<uint8_t> pcm;  // unsigned 8-bit (0x80 = silence) unless the song is signed
  bool loop = false;
  // Written to the header even when loop is false; the flag bit alone says whether they count.
  uint32_t loop_start = 0, loop_end = 0;
  uint8_t volume = 64;
  uint32_t c2 = 8363;
  uint8_t type = 1;
  uint8_t extra_flags = 0;  // 2 = stereo, 4 = 16-bit
  uint8_t pack = 0;
  // Negative means pcm.size(). Other values change the header field, while the body keeps its real
  // size.
  int32_t length_override = -1;  // a length field that differs from the body
};

struct S3mEvent {
  int row = 0;
  int channel = 0;
  uint8_t note = 0xFF;  // 0xFF none, 0xFE cut
  uint8_t instrument = 0;
  uint8_t volume = 0xFF;  // 0xFF: no volume column
  uint8_t command = 0;    // 1 = A .. 26 = Z
  uint8_t info = 0;
};

// An effect letter as the S3M command number.
constexpr uint8_t Fx(char letter) {
  // '@' comes just before 'A' in ASCII, so 'A' gives 1 and 'S' gives 19.
  return static_cast<uint8_t>(letter - '@');
}
// A note byte: octave and semitone (0 = C).
constexpr uint8_t Note(int octave, int semitone) {
  // Note(5, 2) is 0x52. The semitone must stay below 16, or it would run into the octave bits.
  return static_cast<uint8_t>(octave << 4 | semitone);
}

struct S3mSong {
  std::string name = "test";
  std::vector<uint8_t> orders = {0, 0xFF};
  uint8_t speed = 6, tempo = 125, master = 0xB0, global = 64;
  // Ten channels in left and right pairs (0 to 7 are left, 8 to 15 right); the other 22 slots stay
  // 0xFF, unused.
  std::array<uint8_t, 32> channels = [] {
    std::array<uint8_t, 32> c;
    c.fill(0xFF);
    const uint8_t ten[] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12};
    std::copy(std::begin(ten), std::end(ten), c.begin());
    return c;
  }();
  bool pan_table = false;
  std::array<uint8_t, 32> pans{};
  bool signed_samples = false;
  std::vector<S3mSample> samples;
  std::vector<std::vector<S3mEvent>> patterns = {{}};
  int declared_patterns = -1;  // header pattern count, when it differs
};

// Little-endian, into bytes that must already exist. Bits above 15 are dropped, which lets Put32
// pass its value whole for the low half.
inline void Put16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  Put16(f, at, v);
  Put16(f, at + 2, v >> 16);
}
// Parapointers count units of 16 bytes, so a block must start on such a boundary. A size of 97
// becomes 112; a multiple of 16 stays.
inline size_t Align16(std::vector<uint8_t>& f) {
  f.resize((f.size() + 15) & ~size_t{15}, 0);
  return f.size();
}

inline std::vector<uint8_t> PackPattern(std::vector<S3mEvent> events) {
  // The loop below walks the events once, so an event out of row order would hold up those after
  // it.
  std::stable_sort(events.begin(), events.end(), [](const S3mEvent& a, const S3mEvent& b) {
    return a.row != b.row ? a.row < b.row : a.channel < b.channel;
  });
  std::vector<uint8_t> p = {0, 0};
  size_t e = 0;
  for (int row = 0; row < 64; ++row) {
    for (; e < events.size() && events[e].row == row; ++e) {
      const S3mEvent& ev = events[e];
      // The low five bits are the channel and the high three say which fields follow. A note cut
      // on channel 9 packs as 0x29, 0xFE, 0x00.
      uint8_t what = static_cast<uint8_t>(ev.channel & 31);
      if (ev.note != 0xFF || ev.instrument != 0) what |= 0x20;
      if (ev.volume != 0xFF) what |= 0x40;
      if (ev.command != 0) what |= 0x80;
      p.push_back(what);
      if (what & 0x20) p.push_back(ev.note), p.push_back(ev.instrument);
      if (what & 0x40) p.push_back(ev.volume);
      if (what & 0x80) p.push_back(ev.command), p.push_back(ev.info);
    }
    // Ends the row, empty or not, so a pattern without events takes 2 + 64 bytes.
    p.push_back(0);
  }
  // The length counts its own two bytes.
  Put16(p, 0, static_cast<uint32_t>(p.size()));
  return p;
}

inline std::vector<uint8_t> BuildS3m(const S3mSong& s) {
  std::vector<uint8_t> f(0x60, 0);
  std::copy_n(s.name.begin(), std::min<size_t>(s.name.size(), 27), f.begin());
  f[0x1C] = 0x1A;
  f[0x1D] = 16;
  const size_t ins = s.samples.size();
  // A count above patterns.size() leaves the extra parapointers at 0; a lower one keeps the later
  // patterns out of the file.
  const size_t pats = s.declared_patterns >= 0 ? size_t(s.declared_patterns) : s.patterns.size();
  Put16(f, 0x20, static_cast<uint32_t>(s.orders.size()));
  Put16(f, 0x22, static_cast<uint32_t>(ins));
  Put16(f, 0x24, static_cast<uint32_t>(pats));
  Put16(f, 0x28, 0x1320);
  // Sets the format field alone: the sample bytes are copied as given, so pcm must already be in
  // the matching form.
  Put16(f, 0x2A, s.signed_samples ? 1 : 2);
  f[0x2C] = 'S', f[0x2D] = 'C', f[0x2E] = 'R', f[0x2F] = 'M';
  f[0x30] = s.global;
  f[0x31] = s.speed;
  f[0x32] = s.tempo;
  f[0x33] = s.master;
  f[0x35] = s.pan_table ? 0xFC : 0;
  std::copy(s.channels.begin(), s.channels.end(), f.begin() + 0x40);
  f.insert(f.end(), s.orders.begin(), s.orders.end());
  const size_t ins_ptrs = f.size();
  f.resize(f.size() + 2 * ins + 2 * pats, 0);
  const size_t pat_ptrs = ins_ptrs + 2 * ins;
  // The table has no pointer of its own and is found by position, so it must follow the
  // parapointers with no padding between.
  if (s.pan_table) f.insert(f.end(), s.pans.begin(), s.pans.end());
  // Offsets, not pointers, because f reallocates as it grows. The headers are filled in after the
  // patterns, when the place of each body is known.
  std::vector<size_t> header_at(ins);
  for (size_t i = 0; i < ins; ++i) {
    header_at[i] = Align16(f);
    Put16(f, ins_ptrs + 2 * i, static_cast<uint32_t>(header_at[i] / 16));
    f.resize(f.size() + 80, 0);
  }
  for (size_t p = 0; p < s.patterns.size() && p < pats; ++p) {
    const size_t at = Align16(f);
    Put16(f, pat_ptrs + 2 * p, static_cast<uint32_t>(at / 16));
    const std::vector<uint8_t> packed = PackPattern(s.patterns[p]);
    f.insert(f.end(), packed.begin(), packed.end());
  }
  for (size_t i = 0; i < ins; ++i) {
    const S3mSample& smp = s.samples[i];
    const size_t h = header_at[i];
    const size_t data_at = Align16(f);
    f[h] = smp.type;
    const std::string dos = "SMP" + std::to_string(i + 1) + ".RAW";
    std::copy(dos.begin(), dos.end(), f.begin() + h + 1);
    // The body's parapointer has 24 bits: the top byte comes first, then the low 16 bits.
    f[h + 0x0D] = static_cast<uint8_t>((data_at / 16) >> 16);
    Put16(f, h + 0x0E, static_cast<uint32_t>(data_at / 16));
    const uint32_t length =
        smp.length_override >= 0 ? uint32_t(smp.length_override) : uint32_t(smp.pcm.size());
    Put32(f, h + 0x10, length);
    Put32(f, h + 0x14, smp.loop_start);
    Put32(f, h + 0x18, smp.loop_end);
    f[h + 0x1C] = smp.volume;
    f[h + 0x1E] = smp.pack;
    f[h + 0x1F] = static_cast<uint8_t>((smp.loop ? 1 : 0) | smp.extra_flags);
    Put32(f, h + 0x20, smp.c2);
    f[h + 0x4C] = 'S', f[h + 0x4D] = 'C', f[h + 0x4E] = 'R', f[h + 0x4F] = 'S';
    f.insert(f.end(), smp.pcm.begin(), smp.pcm.end());
  }
  return f;
}

// A looping square-ish wave of the given period in samples, amplitude a.
inline std::vector<uint8_t> SquareWave(size_t length, size_t period, int a) {
  // Period 8 and a = 40 give four bytes of 168, then four of 88. Keep a at 127 or less, as 128 + a
  // must fit a byte.
  std::vector<uint8_t> w(length);
  for (size_t i = 0; i < length; ++i)
    w[i] = static_cast<uint8_t>(128 + ((i % period) < period / 2 ? a : -a));
  return w;
}

}  // namespace q2::testing
