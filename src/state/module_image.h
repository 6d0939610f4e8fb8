#pragma once
// The module as the program carries it: two blocks of at most 65,536 bytes.
//   first block:  sample bodies 1..7 (delta-coded, instrument order), the
//                 instrument headers (80 bytes each), patterns 20.. (3200
//                 bytes each), and the first 500 bytes of the S3M file, which
//                 end the block;
//   second block: patterns 0..19, 3200 bytes each, from its start.
// A pattern is 64 rows of ChannelCount 5-byte cells (note, instrument,
// volume, effect, parameter), the cell of row r and channel c at
// (r * ChannelCount + c) * 5, in a 3200-byte slot.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace q2 {

inline constexpr uint32_t kModuleBlockLimit = 65536;
inline constexpr uint32_t kModuleHeaderBytes = 500;
inline constexpr uint32_t kInstrumentRecordBytes = 80;
inline constexpr uint32_t kPatternBytes = 3200;
inline constexpr uint32_t kCellBytes = 5;
inline constexpr int kRowsPerPattern = 64;
inline constexpr int kSampleBodyRefs = 7;
inline constexpr uint32_t kSampleLengthLimit = 8000;  // every body is shorter
inline constexpr int kImagePatterns = 26;
inline constexpr int kSecondBlockPatterns = 20;
// The player's channels: the most a module may enable, and the width of a
// pattern slot.
inline constexpr int kPlayerChannels = 10;

static_assert(kRowsPerPattern * kPlayerChannels * kCellBytes == kPatternBytes,
              "a full-width pattern fills its slot");
static_assert(kSecondBlockPatterns * kPatternBytes <= kModuleBlockLimit,
              "patterns 0..19 fit the second block");
static_assert((kImagePatterns - kSecondBlockPatterns) * kPatternBytes + kModuleHeaderBytes <=
                  kModuleBlockLimit,
              "patterns 20.. and the header leave room in the first block");

// Module header fields (S3M layout) that the converter and the loader read.
inline constexpr uint32_t kHeaderOrderCount = 0x20;       // 16-bit
inline constexpr uint32_t kHeaderInstrumentCount = 0x22;  // 16-bit
inline constexpr uint32_t kHeaderPatternCount = 0x24;     // 16-bit
inline constexpr uint32_t kHeaderSpeed = 0x31;
inline constexpr uint32_t kHeaderTempo = 0x32;
inline constexpr uint32_t kHeaderMasterVolume = 0x33;     // bit 7 set = stereo
inline constexpr uint32_t kHeaderPanFlag = 0x35;          // kPanTableFlag: a pan table follows
inline constexpr uint32_t kHeaderChannelSettings = 0x40;  // 32 bytes; below 16 = enabled
inline constexpr uint32_t kHeaderOrders = 0x60;           // the order list
inline constexpr uint8_t kPanTableFlag = 0xFC;
inline constexpr uint8_t kOrderSkip = 0xFE;
inline constexpr uint8_t kOrderEnd = 0xFF;
static_assert(kHeaderOrders + 256 <= kModuleHeaderBytes, "a full order list is in the header");

// Instrument record fields (S3M sample header layout) that the player reads.
inline constexpr uint32_t kRecordType = 0x00;  // 1 = sample
inline constexpr uint32_t kRecordLength = 0x10;
inline constexpr uint32_t kRecordLoopStart = 0x14;
inline constexpr uint32_t kRecordLoopEnd = 0x18;  // one past the last looped byte
inline constexpr uint32_t kRecordDefaultVolume = 0x1C;
inline constexpr uint32_t kRecordC2Frequency = 0x20;
// Non-zero = the sample loops: a byte S3M leaves reserved, set by the
// converter from the S3M flags, which the player does not read.
inline constexpr uint32_t kRecordLoopFlag = 0x24;
inline constexpr uint8_t kSampleType = 1;
static_assert(kRecordLength + 4 <= kRecordLoopStart && kRecordLoopStart + 4 <= kRecordLoopEnd &&
                  kRecordLoopEnd + 4 <= kRecordDefaultVolume &&
                  kRecordC2Frequency + 4 <= kRecordLoopFlag,
              "the 32-bit record fields do not overlap");
static_assert(kRecordLoopFlag < kInstrumentRecordBytes, "the loop flag is inside the record");

// The player's effect codes (a cell's effect byte and ChannelState::Effect).
enum class Effect : uint8_t {
  kArpeggio = 0,  // S3M J
  kPortaUp = 1,
  kPortaDown = 2,
  kTonePorta = 3,       // G
  kVibrato = 4,         // H: accepted, no effect
  kTonePortaSlide = 5,  // L
  kVibratoSlide = 6,    // K: only the slide is set up
  kPan = 8,             // X
  kSampleOffset = 9,    // O
  kVolumeSlide = 10,
  kPositionJump = 11,  // B
  kSetVolume = 12,
  kPatternBreak = 13,   // C
  kExtended = 14,       // S: the sub-command (ExtendedEffect) in the high nibble
  kTempo = 15,          // T
  kSpeed = 16,          // A
  kPortaDownS3m = 17,   // E
  kPortaUpS3m = 18,     // F
  kExtraFineDown = 19,  // only the sequencer sets 19 and 20
  kExtraFineUp = 20,
  kVolumeSlideS3m = 21,  // D
  kRetrigger = 22,       // Q
  kGlobalVolume = 23,    // V: accepted, no effect
  kNone = 0xFF,
};

// Sub-commands of Effect::kExtended, numbered in the player's own way.
enum class ExtendedEffect : uint8_t {
  kFinePortaUp = 0x1,
  kFinePortaDown = 0x2,
  kPatternLoop = 0x6,  // S3M SBx
  kPan = 0x8,          // S8x
  kRetrigger = 0x9,    // accepted, no effect
  kFineVolumeUp = 0xA,
  kFineVolumeDown = 0xB,
  kNoteCut = 0xC,       // SCx
  kNoteDelay = 0xD,     // SDx
  kPatternDelay = 0xE,  // SEx
};

constexpr uint8_t CodeOf(Effect e) {
  return static_cast<uint8_t>(e);
}
constexpr Effect EffectOf(uint8_t code) {
  return static_cast<Effect>(code);
}
// The parameter byte of an extended effect with argument x (0..15).
constexpr uint8_t ExtendedParam(ExtendedEffect e, uint8_t x) {
  return static_cast<uint8_t>(static_cast<uint8_t>(e) << 4 | (x & 0x0F));
}
constexpr ExtendedEffect ExtendedOf(uint8_t param) {
  return static_cast<ExtendedEffect>(param >> 4);
}

inline constexpr uint8_t kNoNote = 0xFF;
inline constexpr uint8_t kNoteCut = 0xFE;
inline constexpr uint8_t kNoVolume = 0xFF;

// One cell of a pattern, byte for byte as the image stores it.
struct PatternCell {
  uint8_t note = kNoNote;  // octave << 4 | semitone, or kNoteCut
  uint8_t instrument = 0;  // 1..99; 0 = none
  uint8_t volume = kNoVolume;
  Effect effect = Effect::kNone;
  uint8_t param = 0;
};
static_assert(sizeof(PatternCell) == kCellBytes && std::is_trivially_copyable_v<PatternCell>);
static_assert(offsetof(PatternCell, note) == 0 && offsetof(PatternCell, instrument) == 1 &&
              offsetof(PatternCell, volume) == 2 && offsetof(PatternCell, effect) == 3 &&
              offsetof(PatternCell, param) == 4);

inline PatternCell ReadCell(const uint8_t* bytes) {
  PatternCell cell;
  std::memcpy(&cell, bytes, kCellBytes);
  return cell;
}
inline void WriteCell(const PatternCell& cell, uint8_t* bytes) {
  std::memcpy(bytes, &cell, kCellBytes);
}

// The channel count of a header's 32 channel settings: 1 + the highest index
// whose setting is below 16 (gaps count), at least 1.
inline int ChannelCountOf(const uint8_t* channel_settings) {
  int count = 1;
  for (int c = 0; c < 32; ++c) {
    if (channel_settings[c] < 16) count = c + 1;
  }
  return count;
}

// Where the loader finds each piece: fixed references into the blocks.
struct ModuleImage {
  const uint8_t* first_block = nullptr;
  uint32_t first_block_size = 0;
  const uint8_t* second_block = nullptr;
  uint32_t second_block_size = 0;
  std::array<uint32_t, kSampleBodyRefs> sample_bodies{};  // offsets in the first block
  uint32_t instrument_headers = 0;                        // offset in the first block
  uint32_t first_block_patterns = 0;                      // offset of pattern 20
  uint32_t header = 0;                                    // offset of the 500 header bytes
  uint8_t pattern_count = 0;                              // patterns present, 0..26
};

// An image built at run time (the converter's output), owning its blocks.
struct ModuleImageData {
  std::vector<uint8_t> first_block;
  std::vector<uint8_t> second_block;
  ModuleImage layout;  // its block pointers are filled by View()

  ModuleImage View() const {
    ModuleImage v = layout;
    v.first_block = first_block.data();
    v.first_block_size = static_cast<uint32_t>(first_block.size());
    v.second_block = second_block.data();
    v.second_block_size = static_cast<uint32_t>(second_block.size());
    return v;
  }
};

// The module built into the program.
const ModuleImage& EmbeddedModule();

}  // namespace q2
