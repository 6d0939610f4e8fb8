/*
 * Turns an S3M file held in memory into the image the player loads, or into a one-line error.
 * ConvertS3m takes one Converter through a fixed order: header, order list, instruments, patterns,
 * assembly. Each step leans on counts and offsets that the earlier ones have checked, and the
 * first failure ends the run. Instruments and patterns gather in vectors and are laid out at the
 * end, because the offsets in the image follow from their sizes. Warnings that can repeat are
 * collected on the way and written as one line per kind.
 */
#include "music/s3m_convert.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace q2 {
namespace {

constexpr size_t kS3mHeaderBytes = kHeaderOrders;  // the order list follows the fixed header
constexpr int kMaxInstruments = 99;
// S3M fields the player does not read.
constexpr size_t kHeaderSampleFormat = 0x2A;   // 1 = signed samples
constexpr size_t kHeaderSignature = 0x2C;      // "SCRM"
constexpr size_t kRecordMemorySegment = 0x0D;  // 24-bit paragraph: high byte, then low word
constexpr size_t kRecordPacking = 0x1E;
constexpr size_t kRecordFlags = 0x1F;  // bit 0 loop, bit 1 stereo, bit 2 16-bit

// Little-endian reads that report whether the bytes exist.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Size() const { return size_; }
  // Subtracts instead of adding so that a huge count cannot wrap round. The offset is tested
  // first, which keeps the difference from going below zero. With 100 bytes, offset 90 and count
  // 20 fail because 20 exceeds 10.
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  // A byte past the end reads as zero, so a caller that must tell a real zero from the end of the
  // file asks Has first.
  uint8_t U8(size_t o) const { return Has(o, 1) ? data_[o] : 0; }
  uint16_t U16(size_t o) const { return static_cast<uint16_t>(U8(o) | (U8(o + 1) << 8)); }
  // Unchecked: the pointer may be used just for bytes that Has has confirmed.
  const uint8_t* At(size_t o) const { return data_ + o; }

 private:
  const uint8_t* data_;
  size_t size_;
};

uint32_t Get32(const uint8_t* p) {
  // The top byte is widened before the shift, because as a promoted int a value of 0x80 or more
  // would be shifted into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// What ReadHeader leaves for the later steps. The channels pointer refers to the caller's buffer,
// which must outlive the conversion.
struct Header {
  uint16_t orders = 0, instruments = 0, patterns = 0, sample_format = 0;
  uint8_t pan_flag = 0;
  const uint8_t* channels = nullptr;
  int channel_count = 0;
  // Byte offsets from the start of the file; the entries of both lists are two bytes long.
  size_t instrument_pointers = 0, pattern_pointers = 0;
};

// The state of one conversion. ConvertS3m fills the leading members by position in a braced list,
// so a member added or moved among them changes what those braces set.
struct Converter {
  Reader in;
  S3mConversion& out;
  Header h;
  // Grows in step with bodies: instrument n sits at index n - 1 in both, and a silent instrument
  // still adds an empty body.
  std::vector<std::array<uint8_t, kInstrumentRecordBytes>> records;
  std::vector<std::vector<uint8_t>> bodies;  // unsigned PCM, per instrument
  std::vector<std::vector<uint8_t>> patterns;
  // Uses per effect, keyed by letter, or by sub-command such as "S3x" for command S. The map's
  // sorting puts the warnings in alphabetical order.
  std::map<std::string, int> dropped_effects;
  // Warnings of one kind that may repeat (per note, per order, per
  // pattern): the first is kept and the others counted, one line in all.
  struct Repeated {
    std::string first;
    int count = 0;
  };
  std::map<std::string, Repeated> repeated;
  // The map sorts by kind, so this list is what keeps the warnings in the order of the file.
  std::vector<std::string> repeated_order;  // kinds in the order first met
  bool order_end_added = false;             // the image's order list got its end marker

  // Returns false so that a check can record its message and leave in one statement.
  bool Fail(std::string message) {
    out.error = std::move(message);
    return false;
  }
  void Warn(std::string message) { out.warnings.push_back(std::move(message)); }
  void WarnRepeated(const std::string& kind, std::string message) {
    Repeated& r = repeated[kind];
    if (r.count++ == 0) {
      r.first = std::move(message);
      repeated_order.push_back(kind);
    }
  }
  // Runs once, after the whole input has been read, since the counts are final only then. Three
  // warnings of one kind give the first text followed by "(and 2 more like it)".
  void FlushRepeated() {
    for (const std::string& kind : repeated_order) {
      const Repeated& r = repeated[kind];
      Warn(r.count == 1 ? r.first
                        : r.first + " (and " + std::to_string(r.count - 1) + " more like it)");
    }
  }

  bool ReadHeader();
  bool CheckOrders();
  bool ReadInstrument(int n);
  bool ReadPattern(int p);
  void CheckPatternLoops(int p);
  void AddOrderEnd(uint8_t* header) const;
  bool Assemble();
};

// Reads the fixed part first, then bounds the counts, and last checks that the lists sized by
// those counts fit both the player's header and the file.
bool Converter::ReadHeader() {
  if (!in.Has(0, kS3mHeaderBytes))
    return Fail("too short for an S3M header (" + std::to_string(in.Size()) + " bytes)");
  if (in.U8(kHeaderSignature) != 'S' || in.U8(kHeaderSignature + 1) != 'C' ||
      in.U8(kHeaderSignature + 2) != 'R' || in.U8(kHeaderSignature + 3) != 'M') {
    return Fail("not an S3M module (no SCRM signature at offset 0x2C)");
  }
  h.orders = in.U16(kHeaderOrderCount);
  h.instruments = in.U16(kHeaderInstrumentCount);
  h.patterns = in.U16(kHeaderPatternCount);
  h.sample_format = in.U16(kHeaderSampleFormat);
  h.pan_flag = in.U8(kHeaderPanFlag);
  h.channels = in.At(kHeaderChannelSettings);
  h.channel_count = ChannelCountOf(h.channels);
  // The count is also the width of a row in the unpacked cells, so it has to be bounded before
  // ReadPattern computes cell positions from it.
  if (h.channel_count > kPlayerChannels) {
    return Fail("module uses " + std::to_string(h.channel_count) + " channels; the player has " +
                std::to_string(kPlayerChannels));
  }
  if (h.patterns > kImagePatterns) {
    return Fail("module has " + std::to_string(h.patterns) + " patterns; at most " +
                std::to_string(kImagePatterns) + " fit");
  }
  if (h.instruments > kMaxInstruments) {
    return Fail("module has " + std::to_string(h.instruments) + " instruments; at most 99 fit");
  }
  // The order list takes one byte per order and the instrument pointers two each. After a 96-byte
  // fixed header, 20 orders and 5 instruments put the two pointer lists at 116 and 126.
  h.instrument_pointers = kS3mHeaderBytes + h.orders;
  h.pattern_pointers = h.instrument_pointers + 2u * h.instruments;
  const size_t needed =
      h.pattern_pointers + 2u * h.patterns + (h.pan_flag == kPanTableFlag ? 32 : 0);
  // Tested before the file's own length, so a header too large for the player is reported as that
  // and not as a truncated file.
  if (needed > kModuleHeaderBytes) {
    return Fail("order list, parapointers and pan table need " + std::to_string(needed) +
                " header bytes; the player keeps the first 500");
  }
  // Once this holds, the order and pointer reads of the later steps stay inside the file.
  if (!in.Has(0, needed))
    return Fail("truncated: the header needs " + std::to_string(needed) + " bytes");
  return true;
}

// Finds how many orders will play, decides whether the image needs an end marker of its own, and
// rejects a list with nothing to play.
bool Converter::CheckOrders() {
  if (h.orders == 0) return Fail("the order list is empty");
  const int scan = std::min<int>(h.orders, 256);
  // Stays -1 while no marker is found; otherwise it becomes the marker's index, which is also the
  // number of orders before it.
  int length = -1;
  for (int i = 0; i < scan && length < 0; ++i) {
    if (in.U8(kS3mHeaderBytes + i) == kOrderEnd) length = i;
  }
  if (length == 0) return Fail("the order list begins with its end marker");
  if (length < 0) {
    // Trackers play every order the header counts; the player, without an
    // end marker, only the first. The image's list gets the marker.
    if (h.orders >= 256) {
      // The list cannot grow here, so the marker takes the place of the 256th entry and 255 orders
      // remain.
      Warn("the order list has no end marker: the player plays its first 255 orders");
      length = 255;
    } else {
      // ReadHeader's total plus one byte for the marker. A header of exactly 500 bytes passes
      // there but comes to 501 here and is refused.
      const size_t needed =
          h.pattern_pointers + 2u * h.patterns + 1 + (h.pan_flag == kPanTableFlag ? 32 : 0);
      if (needed > kModuleHeaderBytes) {
        return Fail("the order list has no end marker, and with one the header needs " +
                    std::to_string(needed) + " bytes; the player keeps the first 500");
      }
      Warn("the order list has no end marker: one is added after its " + std::to_string(h.orders) +
           " orders");
      length = h.orders;
    }
    // Only noted for now: the input is read-only, and Assemble makes the change in the image's
    // copy of the header.
    order_end_added = true;
  }
  bool playable = false;
  for (int i = 0; i < length; ++i) {
    const uint8_t pattern = in.U8(kS3mHeaderBytes + i);
    if (pattern == kOrderSkip) continue;
    // Set before the pattern number is checked, so an order naming an absent pattern counts as
    // playable and gives a warning instead of a failure.
    playable = true;
    if (pattern >= h.patterns) {
      WarnRepeated("missing pattern", "order " + std::to_string(i) + " names pattern " +
                                          std::to_string(pattern) +
                                          ", which the module lacks: it plays as empty");
    }
  }
  if (!playable) return Fail("the order list holds no pattern before its end");
  if (h.orders > 256)
    Warn("only the first 256 of " + std::to_string(h.orders) + " orders are kept");
  return true;
}

// Takes instrument n, counted from 1, and on success appends exactly one record and one body.
// Edits go to a copy of the record, so the file's bytes stay as they were.
bool Converter::ReadInstrument(int n) {
  const std::string name = "instrument " + std::to_string(n);
  // The pointer counts 16-byte paragraphs: 0x0123 means file offset 0x1230.
  const size_t at = size_t{in.U16(h.instrument_pointers + 2u * (n - 1))} * 16;
  if (!in.Has(at, kInstrumentRecordBytes)) return Fail(name + ": header lies outside the file");
  std::array<uint8_t, kInstrumentRecordBytes> r;
  std::copy_n(in.At(at), kInstrumentRecordBytes, r.begin());
  std::vector<uint8_t> body;
  const uint8_t type = r[kRecordType];
  constexpr uint8_t kLastAdlibType = 7;  // 2 melodic, 3 to 7 drums
  if (type >= 2 && type <= kLastAdlibType)
    return Fail(name + " is an AdLib instrument; the player plays samples only");
  if (type > kLastAdlibType) {
    return Fail(name + " has the unknown type " + std::to_string(type) +
                "; the player plays samples only");
  }
  const uint32_t length = Get32(&r[kRecordLength]);
  // A silent instrument is accepted whatever its number. Its length and loop fields are cleared,
  // while its default volume stays because a row may still select the instrument.
  if (type == 0 || length == 0) {
    // No sound: nothing of the record may point into card memory.
    std::fill(r.begin() + kRecordLength, r.begin() + kRecordDefaultVolume, uint8_t{0});
    r[kRecordLoopFlag] = 0;
  } else {
    // The image has a fixed number of body slots, and Assemble walks just those, so a sample in a
    // higher instrument would have no place.
    if (n > kSampleBodyRefs) return Fail(name + ": only instruments 1 to 7 may hold samples");
    if (r[kRecordPacking] != 0) return Fail(name + ": packed samples are not supported");
    if (r[kRecordFlags] & 0x06) return Fail(name + ": stereo and 16-bit samples are not supported");
    if (length >= kSampleLengthLimit) {
      return Fail(name + ": sample of " + std::to_string(length) +
                  " bytes; bodies must be shorter than " + std::to_string(kSampleLengthLimit));
    }
    // The high byte comes first, then a little-endian word. Bytes 01 34 12 give paragraph
    // 0x011234, which is file offset 0x112340.
    const size_t data_at =
        ((size_t{r[kRecordMemorySegment]} << 16) | (size_t{r[kRecordMemorySegment + 2]} << 8) |
         r[kRecordMemorySegment + 1]) *
        16;
    if (!in.Has(data_at, length)) return Fail(name + ": sample data lies outside the file");
    body.assign(in.At(data_at), in.At(data_at) + length);
    if (h.sample_format == 1) {
      // Flipping the top bit adds 128 modulo 256: 0x80, the lowest signed value, becomes 0, and 0
      // becomes the midpoint 0x80.
      for (uint8_t& b : body) b = static_cast<uint8_t>(b ^ 0x80);  // signed -> unsigned
    }
    bool loop = (r[kRecordFlags] & 1) != 0;
    uint32_t loop_start = Get32(&r[kRecordLoopStart]), loop_end = Get32(&r[kRecordLoopEnd]);
    // The loop end is one past the last looped byte, so an end equal to the length is valid.
    if (loop && loop_end > length) {
      WarnRepeated("loop end", name + ": loop end " + std::to_string(loop_end) +
                                   " limited to the length " + std::to_string(length));
      loop_end = length;
    }
    // Must follow the limiting of the end, which can itself empty the loop. With length 1000, a
    // loop from 1200 to 1500 gets the end 1000, and its start now lies beyond that.
    if (loop && loop_start >= loop_end) {
      WarnRepeated("empty loop", name + ": empty loop, played without looping");
      loop = false;
    }
    // Written back in both cases, so a limited end reaches the image and a sample without a loop
    // carries no leftover bounds.
    Put32(&r[kRecordLoopStart], loop ? loop_start : 0);
    Put32(&r[kRecordLoopEnd], loop ? loop_end : 0);
    r[kRecordLoopFlag] = loop ? 1 : 0;
  }
  uint8_t& volume = r[kRecordDefaultVolume];
  if (volume > 64) {
    WarnRepeated("volume", name + ": default volume " + std::to_string(volume) + " limited to 64");
    volume = 64;
  }
  records.push_back(r);
  bodies.push_back(std::move(body));
  return true;
}

// Unpacks one pattern into the grid of fixed-size cells the player indexes directly, rows one
// after another with channel_count cells in each.
bool Converter::ReadPattern(int p) {
  const std::string name = "pattern " + std::to_string(p);
  std::vector<uint8_t> cells(kPatternBytes);
  // The packed stream lists only cells that hold something, so the rest must already read as
  // empty.
  for (size_t i = 0; i < kPatternBytes; i += kCellBytes) WriteCell({}, &cells[i]);
  const size_t at = size_t{in.U16(h.pattern_pointers + 2u * p)} * 16;
  // A zero pointer stands for an empty pattern, which is stored as the blank grid.
  if (at != 0) {
    if (!in.Has(at, 2)) return Fail(name + ": packed data lies outside the file");
    // Skips the packed length. The loop ends by counting rows and checks each read against the
    // file, so it does not depend on that length.
    size_t pos = at + 2;
    std::map<int, bool> warned_channels;
    for (int row = 0; row < kRowsPerPattern;) {
      if (!in.Has(pos, 1)) return Fail(name + " is truncated at row " + std::to_string(row));
      const uint8_t what = in.U8(pos++);
      if (what == 0) {
        ++row;
        continue;
      }
      // Each flag announces its own bytes: 0x20 note and instrument, 0x40 volume, 0x80 command and
      // parameter. The byte 0xE3 is channel index 3 with all three, so 5 bytes follow.
      const size_t need =
          ((what & 0x20) ? 2 : 0) + ((what & 0x40) ? 1 : 0) + ((what & 0x80) ? 2 : 0);
      // The event is checked as a whole, because past the end U8 would hand back zeros that look
      // like data.
      if (!in.Has(pos, need)) return Fail(name + " is truncated at row " + std::to_string(row));
      PatternCell cell;
      if (what & 0x20) cell.note = in.U8(pos), cell.instrument = in.U8(pos + 1), pos += 2;
      if (what & 0x40) cell.volume = in.U8(pos++);
      if (what & 0x80) {
        const uint8_t command = in.U8(pos), info = in.U8(pos + 1);
        pos += 2;
        const MappedEffect e = MapS3mEffect(command, info);
        if (e.dropped) {
          std::string key(
              1, static_cast<char>(command >= 1 && command <= 26 ? 'A' + command - 1 : '?'));
          // The high nibble tells the sub-commands of S apart: parameter 0x35 is counted under
          // "S3x".
          if (command == 19) key += std::string(1, "0123456789ABCDEF"[info >> 4]) + "x";
          ++dropped_effects[key];
        }
        cell.effect = e.effect;
        cell.param = e.param;
      }
      // Looked at after the event's bytes have been consumed, so that a dropped event still leaves
      // pos at the next one.
      const int channel = what & 31;
      // A channel index at or past the row width would land in the next row's cells. Settings of
      // 16 and above are not sample channels.
      if (channel >= h.channel_count || h.channels[channel] >= 16) {
        if (!warned_channels[channel]) {
          WarnRepeated("silent channel", name + ": events in channel " +
                                             std::to_string(channel + 1) +
                                             ", which does not play, dropped");
          warned_channels[channel] = true;
        }
        continue;
      }
      if (cell.instrument > h.instruments) {
        WarnRepeated("missing instrument", name + " row " + std::to_string(row) + ": instrument " +
                                               std::to_string(cell.instrument) +
                                               " does not exist, dropped");
        // Zero means no instrument in the cell; its note, volume and effect are kept.
        cell.instrument = 0;
      }
      // With 4 channels, row 2 and channel 3 give cell 11. A second event for the same channel and
      // row replaces the first.
      WriteCell(cell, &cells[(row * h.channel_count + channel) * kCellBytes]);
    }
  }
  // Has to come before the loop check, which reads the pattern from the back of the list.
  patterns.push_back(std::move(cells));
  CheckPatternLoops(p);
  return true;
}

// The player's pattern loop is song-wide and keys on its first row: a loop
// on row 0, or without an SB0 of its own in the pattern, repeats for ever.
void Converter::CheckPatternLoops(int p) {
  const std::vector<uint8_t>& cells = patterns.back();
  // Rows and channels are visited in playing order, so an SB0 counts from any channel if it comes
  // earlier, even on the same row.
  bool start_seen = false;
  for (int row = 0; row < kRowsPerPattern; ++row) {
    for (int c = 0; c < h.channel_count; ++c) {
      const PatternCell cell = ReadCell(&cells[(row * h.channel_count + c) * kCellBytes]);
      if (cell.effect != Effect::kExtended ||
          ExtendedOf(cell.param) != ExtendedEffect::kPatternLoop)
        continue;
      if ((cell.param & 15) == 0) {
        start_seen = true;
      } else if (row == 0 || !start_seen) {
        WarnRepeated(row == 0 ? "loop on row 0" : "loop without SB0",
                     "pattern " + std::to_string(p) + " row " + std::to_string(row) +
                         ": pattern loop " + (row == 0 ? "on row 0" : "without its own SB0") +
                         " repeats for ever in this player");
      }
    }
  }
}

// Ends the header's order list with a marker: after its last order, the
// header's count grown by one and the rest of the header (the parapointers,
// which the player does not read, and the pan table, which it finds through
// the counts) moved up one byte; or, with 256 orders, on the last of them.
void Converter::AddOrderEnd(uint8_t* header) const {
  const size_t end = kS3mHeaderBytes + h.orders;
  if (h.orders >= 256) {
    header[kS3mHeaderBytes + 255] = kOrderEnd;
    return;
  }
  // Source and target overlap by all but one byte, so the copy runs from the end. The header's
  // last byte falls away; CheckOrders has made sure the lists leave it spare.
  std::copy_backward(header + end, header + kModuleHeaderBytes - 1, header + kModuleHeaderBytes);
  header[end] = kOrderEnd;
  const uint16_t orders = static_cast<uint16_t>(h.orders + 1);
  header[kHeaderOrderCount] = static_cast<uint8_t>(orders);
  header[kHeaderOrderCount + 1] = static_cast<uint8_t>(orders >> 8);
}

// Lays out the first block as sample bodies, instrument records, patterns from 20 up, then the
// header. Each offset is the block's size just before its part is appended, so offsets and appends
// must stay paired.
bool Converter::Assemble() {
  ModuleImageData& img = out.image;
  ModuleImage& layout = img.layout;
  std::vector<uint8_t>& first = img.first_block;
  for (int i = 0; i < kSampleBodyRefs; ++i) {
    // Set for empty slots too; such a slot shares its offset with whatever comes next.
    layout.sample_bodies[i] = static_cast<uint32_t>(first.size());
    if (i >= static_cast<int>(bodies.size()) || bodies[i].empty()) continue;
    // Delta coding: the first byte as it is, then differences modulo 256.
    uint8_t previous = 0;
    for (size_t k = 0; k < bodies[i].size(); ++k) {
      // Samples 80 83 7F in hex are stored as 80 03 FC.
      first.push_back(static_cast<uint8_t>(k == 0 ? bodies[i][0] : bodies[i][k] - previous));
      previous = bodies[i][k];
    }
  }
  layout.instrument_headers = static_cast<uint32_t>(first.size());
  for (const auto& r : records) first.insert(first.end(), r.begin(), r.end());
  layout.first_block_patterns = static_cast<uint32_t>(first.size());
  for (size_t p = kSecondBlockPatterns; p < patterns.size(); ++p) {
    first.insert(first.end(), patterns[p].begin(), patterns[p].end());
  }
  layout.header = static_cast<uint32_t>(first.size());
  const size_t copy = std::min<size_t>(kModuleHeaderBytes, in.Size());
  first.insert(first.end(), in.At(0), in.At(0) + copy);
  // A file shorter than the player's header is filled up with zeros, so the header part has its
  // full size.
  first.resize(layout.header + kModuleHeaderBytes, 0);
  // Done after the resize, which may move the block's memory and which supplies the whole header
  // that the shift works on.
  if (order_end_added) AddOrderEnd(first.data() + layout.header);
  if (first.size() > kModuleBlockLimit) {
    return Fail("samples, instrument headers, patterns 20 and above and the header need " +
                std::to_string(first.size()) + " bytes; one block holds 65536");
  }
  for (size_t p = 0; p < patterns.size() && p < kSecondBlockPatterns; ++p) {
    img.second_block.insert(img.second_block.end(), patterns[p].begin(), patterns[p].end());
  }
  layout.pattern_count = static_cast<uint8_t>(patterns.size());
  return true;
}

}  // namespace

// Maps without keeping state. An S3M command is its letter's place in the alphabet, hence the
// subtraction of '@', the character before 'A'. Command 0 is no effect and is not reported as
// dropped.
MappedEffect MapS3mEffect(uint8_t command, uint8_t info) {
  using enum Effect;
  if (command == 0) return {};
  const uint8_t x = info & 15;
  switch (command) {
    case 'A' - '@':
      return {kSpeed, info};
    case 'B' - '@':
      return {kPositionJump, info};
    case 'C' - '@':
      return {kPatternBreak, info};
    // D, E and F keep S3M codes of their own because their fine forms hide in the parameter; the
    // sequencer sorts them out when the row starts.
    case 'D' - '@':
      return {kVolumeSlideS3m, info};
    case 'E' - '@':
      return {kPortaDownS3m, info};
    case 'F' - '@':
      return {kPortaUpS3m, info};
    case 'G' - '@':
      return {kTonePorta, info};
    case 'H' - '@':
      return {kVibrato, info};
    case 'J' - '@':
      return {kArpeggio, info};
    case 'K' - '@':
      return {kVibratoSlide, info};
    case 'L' - '@':
      return {kTonePortaSlide, info};
    case 'O' - '@':
      return {kSampleOffset, info};
    case 'Q' - '@':
      return {kRetrigger, info};
    case 'T' - '@':
      return {kTempo, info};
    case 'V' - '@':
      return {kGlobalVolume, info};
    case 'X' - '@':
      return {kPan, info};
    case 'S' - '@':
      // The S3M sub-command in the high nibble, renumbered for the player.
      switch (info >> 4) {
        case 0x8:
          return {kExtended, ExtendedParam(ExtendedEffect::kPan, x)};
        case 0xB:
          return {kExtended, ExtendedParam(ExtendedEffect::kPatternLoop, x)};
        case 0xC:
          return {kExtended, ExtendedParam(ExtendedEffect::kNoteCut, x)};
        case 0xD:
          return {kExtended, ExtendedParam(ExtendedEffect::kNoteDelay, x)};
        case 0xE:
          return {kExtended, ExtendedParam(ExtendedEffect::kPatternDelay, x)};
        default:
          return {kNone, 0, true};
      }
    default:
      return {kNone, 0, true};
  }
}

S3mConversion ConvertS3m(const uint8_t* data, size_t size) {
  S3mConversion result;
  Converter c{Reader(data, size), result, {}, {}, {}, {}, {}};
  bool ok = c.ReadHeader() && c.CheckOrders();
  // Instruments count from 1 and patterns from 0. The test of ok comes first, so no further item
  // is read after a failure.
  for (int n = 1; ok && n <= c.h.instruments; ++n) ok = c.ReadInstrument(n);
  for (int p = 0; ok && p < c.h.patterns; ++p) ok = c.ReadPattern(p);
  if (ok) {
    // Reached only when all input was accepted; a rejected file does not list its collected
    // warnings.
    c.FlushRepeated();
    for (const auto& [key, count] : c.dropped_effects) {
      c.Warn("effect " + key + " is not supported: " + std::to_string(count) + " use" +
             (count == 1 ? "" : "s") + " played as none");
    }
    ok = c.Assemble();
  }
  result.ok = ok;
  // Assemble fills the image in place and checks the size late, so a failure there would otherwise
  // leave a partial image.
  if (!ok) result.image = {};
  return result;
}

}  // namespace q2
