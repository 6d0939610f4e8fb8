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
#include <cstdint>
#include <vector>

namespace q2 {

inline constexpr uint32_t kModuleBlockLimit = 65536;
inline constexpr uint32_t kModuleHeaderBytes = 500;
inline constexpr uint32_t kInstrumentRecordBytes = 80;
inline constexpr uint32_t kPatternBytes = 3200;
inline constexpr uint32_t kCellBytes = 5;
inline constexpr int kRowsPerPattern = 64;
inline constexpr int kSampleBodyRefs = 7;
inline constexpr int kImagePatterns = 26;
inline constexpr int kSecondBlockPatterns = 20;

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
