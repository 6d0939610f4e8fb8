/*
 * Serializes a song front to back into one growing byte buffer, so a block's address is the
 * buffer's length when the block starts, counted in units of 16 bytes. Pointers and lengths that
 * are not known yet go out as zeros, and their positions are kept and patched once the block they
 * describe is reached. WriteS3m fixes the order of the blocks and pads between them; the helpers
 * append at the current end. Counts and sizes are narrowed to their fields by casts, so the song
 * must already fit the format.
 */
#include "s3m_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace q2::songgen {
namespace {

constexpr uint16_t kTrackerVersion = 0x1320;  // tracker id 1, version 3.20
constexpr uint16_t kUnsignedSamples = 2;
constexpr uint8_t kStereoBit = 0x80;
constexpr uint8_t kPanTableFollows = 0xFC;
constexpr uint8_t kPanValid = 0x20;
constexpr uint8_t kChannelDisabled = 0xFF;
constexpr size_t kSampleHeaderSize = 80;

// Integers go out low byte first whatever the host's byte order: U32(0x00012345) appends 45 23 01
// 00.
class Bytes {
 public:
  void U8(uint8_t v) { data_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v & 0xFF));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v & 0xFFFF));
    U16(static_cast<uint16_t>(v >> 16));
  }
  // Longer text is cut at width and shorter text is padded with zeros. Text that fills the width
  // exactly gets no terminating zero, which is what the four-letter tags need.
  void Text(const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
  void Align() {
    while (data_.size() % 16 != 0) U8(0);
  }
  // Overwrites two bytes that were already appended; it does not grow the buffer.
  void PutU16(size_t at, uint16_t v) {
    data_[at] = static_cast<uint8_t>(v & 0xFF);
    data_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  size_t Size() const { return data_.size(); }
  // Exact only right after Align or another multiple of 16, because the division drops the
  // remainder.
  uint16_t Paragraph() const { return static_cast<uint16_t>(data_.size() / 16); }
  std::vector<uint8_t> Take() { return std::move(data_); }
  uint8_t& operator[](size_t at) { return data_[at]; }

 private:
  std::vector<uint8_t> data_;
};

// Channels with a pan to the right take the right-hand settings 8..15, the
// others the left-hand ones 0..7, each side numbered in channel order.
std::vector<uint8_t> ChannelSettings(const Song& song) {
  // Pans 3, 12, 5 give the settings 0, 8, 1, and the other entries stay disabled. There must be no
  // more than 32 pans, the size of this table.
  std::vector<uint8_t> settings(32, kChannelDisabled);
  uint8_t left = 0, right = 8;
  for (size_t c = 0; c < song.pans.size(); ++c) settings[c] = song.pans[c] >= 8 ? right++ : left++;
  return settings;
}

void WriteHeader(const Song& song, size_t order_count, Bytes& out) {
  out.Text(song.title, 28);
  out.U8(0x1A);
  out.U8(16);  // module type: S3M
  out.U16(0);
  out.U16(static_cast<uint16_t>(order_count));
  out.U16(static_cast<uint16_t>(song.instruments.size()));
  out.U16(static_cast<uint16_t>(song.patterns.size()));
  out.U16(0);  // flags
  out.U16(kTrackerVersion);
  out.U16(kUnsignedSamples);
  out.Text("SCRM", 4);
  out.U8(song.global_volume);
  out.U8(song.speed);
  out.U8(song.tempo);
  // The stereo flag shares this byte, so the master volume has to stay below 128.
  out.U8(song.master_volume | kStereoBit);
  out.U8(16);  // click removal channels (a card setting; players ignore it)
  out.U8(kPanTableFollows);
  for (int i = 0; i < 8; ++i) out.U8(0);
  out.U16(0);  // no special data
  for (uint8_t s : ChannelSettings(song)) out.U8(s);
}

// The fields add up to exactly 80 bytes, so headers written back to back stay on paragraph
// boundaries without padding. The caller gets the position of the body pointer, since the bodies
// are placed last.
void WriteSampleHeader(const Instrument& ins, Bytes& out, size_t& body_pointer_at) {
  const Sample& s = ins.sample;
  out.U8(1);  // sampled instrument
  out.Text(ins.voice.substr(0, 12), 12);
  body_pointer_at = out.Size();
  out.U8(0);  // parapointer to the body, high byte, patched later
  out.U16(0);
  out.U32(static_cast<uint32_t>(s.data.size()));
  out.U32(s.looped ? s.loop_start : 0);
  out.U32(s.looped ? s.loop_end : 0);
  out.U8(ins.volume);
  out.U8(0);
  out.U8(0);                 // not packed
  out.U8(s.looped ? 1 : 0);  // flags: loop
  out.U32(s.c2_rate);
  // The first byte of the reserved area repeats the loop flag; the embedded
  // player reads its loop flag from there.
  out.U8(s.looped ? 1 : 0);
  for (int i = 1; i < 12; ++i) out.U8(0);
  out.Text(ins.name, 28);
  out.Text("SCRS", 4);
}

// Empty cells take no space at all; a reader learns from the zero byte alone that a row is over.
void WritePattern(const Pattern& pattern, size_t channels, Bytes& out) {
  const size_t start = out.Size();
  out.U16(0);  // packed length, patched below
  for (const auto& row : pattern.rows) {
    for (size_t c = 0; c < channels; ++c) {
      const Cell& cell = row[c];
      if (cell.Empty()) continue;
      const bool note = cell.note != kNoNote || cell.instrument != 0;
      const bool volume = cell.volume != kNoVolume;
      const bool effect = cell.effect != kNoEffect;
      // The low five bits hold the channel and the upper three say which fields follow. Channel 3
      // with a note and a volume gives 3 + 0x20 + 0x40 = 0x63, followed by three bytes.
      out.U8(
          static_cast<uint8_t>(c | (note ? 0x20 : 0) | (volume ? 0x40 : 0) | (effect ? 0x80 : 0)));
      if (note) {
        out.U8(cell.note);
        out.U8(cell.instrument);
      }
      if (volume) out.U8(cell.volume);
      if (effect) {
        // Effect letters are stored as numbers from 1, so D becomes 4.
        out.U8(static_cast<uint8_t>(cell.effect - 'A' + 1));
        out.U8(cell.param);
      }
    }
    out.U8(0);  // end of row
  }
  // The length counts its own two bytes: 64 empty rows give 66.
  out.PutU16(start, static_cast<uint16_t>(out.Size() - start));
}

}  // namespace

std::vector<uint8_t> WriteS3m(const Song& song) {
  Bytes out;
  // The order list ends with an end-of-song marker and has an even length.
  size_t order_count = song.orders.size() + 1;
  // Five orders and one marker make 6 entries; six orders make 7, rounded up to 8, so the list
  // then ends with two markers.
  order_count += order_count % 2;
  WriteHeader(song, order_count, out);
  for (size_t i = 0; i < order_count; ++i) out.U8(i < song.orders.size() ? song.orders[i] : 0xFF);
  const size_t instrument_pointers = out.Size();
  for (size_t i = 0; i < song.instruments.size(); ++i) out.U16(0);
  const size_t pattern_pointers = out.Size();
  for (size_t i = 0; i < song.patterns.size(); ++i) out.U16(0);
  // A pan of 12 is written as 0x2C. Channels without a pan get 0, which lacks the valid bit.
  for (size_t c = 0; c < 32; ++c)
    out.U8(c < song.pans.size() ? static_cast<uint8_t>(kPanValid | song.pans[c]) : 0);
  out.Align();

  std::vector<size_t> body_pointers(song.instruments.size());
  for (size_t i = 0; i < song.instruments.size(); ++i) {
    out.PutU16(instrument_pointers + 2 * i, out.Paragraph());
    WriteSampleHeader(song.instruments[i], out, body_pointers[i]);
    static_assert(kSampleHeaderSize % 16 == 0);
  }
  for (size_t p = 0; p < song.patterns.size(); ++p) {
    out.PutU16(pattern_pointers + 2 * p, out.Paragraph());
    WritePattern(song.patterns[p], song.pans.size(), out);
    out.Align();
  }
  for (size_t i = 0; i < song.instruments.size(); ++i) {
    // Not taken from Paragraph(), because the body pointer has 24 bits: the high byte is stored
    // first, then the low 16 bits as a little-endian word.
    const size_t paragraph = out.Size() / 16;
    out[body_pointers[i]] = static_cast<uint8_t>(paragraph >> 16);
    out.PutU16(body_pointers[i] + 1, static_cast<uint16_t>(paragraph & 0xFFFF));
    // Flipping the top bit turns signed samples into unsigned ones: -128 becomes 0, 0 becomes 128
    // and 127 becomes 255. This must agree with the sample format announced in the header.
    for (int8_t v : song.instruments[i].sample.data)
      out.U8(static_cast<uint8_t>(static_cast<uint8_t>(v) ^ 0x80));
    out.Align();
  }
  return out.Take();
}

}  // namespace q2::songgen
