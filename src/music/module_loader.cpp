/*
 * Turns a module image into the tables the player works from and puts its samples into card
 * memory. LoadModule drives it: header fields first, then instrument records and pattern pointers,
 * then the sample bodies, and last the card's voice count with the matching frequency constant.
 * One staging buffer serves the header and afterwards the sample bodies, so header reads must come
 * before the first upload. CardMemoryNext carries the next free card address from sample to
 * sample, and the card must have been detected and the player initialised beforehand.
 */
#include "music/module_loader.h"

#include <algorithm>
#include <cstring>

#include "music/gus_driver.h"
#include "music/gus_tables.h"
#include "music/music.h"

namespace q2 {
namespace {

// Header bytes 0..499, the longest body and the byte after it.
constexpr uint32_t kStagingBytes = kSampleLengthLimit;
static_assert(kStagingBytes >= kModuleHeaderBytes);

// Low byte first: bytes 0x34, 0x12 give 0x1234.
uint16_t Word(const uint8_t* h, uint32_t o) {
  return static_cast<uint16_t>(h[o] | (h[o + 1] << 8));
}

// A null Module selects the embedded image.
const ModuleImage& ImageOf(const MusicState& m) {
  return m.Module ? *m.Module : EmbeddedModule();
}

// The orders before the first end marker; 1 when there is none, or none
// before it.
uint16_t SongLengthOfHeader(const uint8_t* header, int orders) {
  for (int i = 0; i < orders; ++i) {
    if (header[kHeaderOrders + i] == kOrderEnd) return static_cast<uint16_t>(i > 0 ? i : 1);
  }
  return 1;
}

// Later steps override earlier ones: alternating 3 and 12, then the optional pan table, then the
// mono setting.
void ReadChannelPans(MusicState& m, const uint8_t* header) {
  for (int c = 0; c < 32; ++c) m.ChannelPan[c] = (c & 1) ? 12 : 3;
  // The pan table follows the orders (one byte each) and the instrument and pattern pointers (two
  // bytes each), so its place depends on the three counts. It is used only if its 32 bytes fit
  // inside the copied header.
  const size_t table = kHeaderOrders + size_t{Word(header, kHeaderOrderCount)} +
                       2u * Word(header, kHeaderInstrumentCount) +
                       2u * Word(header, kHeaderPatternCount);
  if (header[kHeaderPanFlag] == kPanTableFlag && table + 32 <= kModuleHeaderBytes) {
    for (int c = 0; c < 32; ++c) {
      const uint8_t v = header[table + c];
      // Bit 0x20 marks an entry with its own pan, so 0x2C gives 12. Without it, bit 0x08 of the
      // channel's setting picks between 12 and 3.
      if (v & 0x20) {
        m.ChannelPan[c] = v & 0x0F;
      } else {
        m.ChannelPan[c] = (header[kHeaderChannelSettings + c] & 0x08) ? 12 : 3;
      }
    }
  }
  if (!(header[kHeaderMasterVolume] & 0x80)) m.ChannelPan.fill(8);  // mono
}

// Stores pointers into the image, not copies, so the image must outlive the table. Numbering
// restarts in the first block: pattern kSecondBlockPatterns lies at its pattern offset 0. Entries
// past pattern_count stay null.
void BuildPatternTable(MusicState& m, const ModuleImage& image) {
  m.PatternTable.fill(nullptr);
  for (int p = 0; p < image.pattern_count && p < kImagePatterns; ++p) {
    m.PatternTable[p] = p < kSecondBlockPatterns ? image.second_block + p * kPatternBytes
                                                 : image.first_block + image.first_block_patterns +
                                                       (p - kSecondBlockPatterns) * kPatternBytes;
  }
}

}  // namespace

// The first byte stands as it is: 10, 5, 250 becomes 10, 15, 9, the last being 265 - 256.
void DecodeDeltas(uint8_t* buffer, uint32_t length) {
  for (uint32_t k = 1; k < length; ++k) buffer[k] = static_cast<uint8_t>(buffer[k - 1] + buffer[k]);
}

void UploadSample(Player player, int i, uint8_t* staging) {
  MusicState& m = player.music;
  const InstrumentView ins{m.InstrumentTable[i].data()};
  const uint32_t address = m.CardMemoryNext;
  m.SampleAddressTable[i] = address;
  // An empty sample still gets an address with zeros behind it. Only two of the three are kept,
  // and the next sample starts on the third.
  if (ins.Length() < 1) {
    PokeDram(player, m.CardMemoryNext, 0);
    PokeDram(player, m.CardMemoryNext + 1, 0);
    PokeDram(player, m.CardMemoryNext + 2, 0);
    m.CardMemoryNext += 2;
    return;
  }
  // The remainder is at most kSampleLengthLimit - 1, which leaves room in staging for the extra
  // byte at index n.
  const uint32_t n = static_cast<uint32_t>(ins.Length()) % kSampleLengthLimit;
  if (n > 0 && i >= 1 && i <= kSampleBodyRefs) {
    const ModuleImage& image = ImageOf(player.music);
    std::memcpy(staging, image.first_block + image.sample_bodies[i - 1], n);
    DecodeDeltas(staging, n);
    staging[n] = staging[n - 1];  // the byte after the body: the last sample value
    UploadBlock(player, staging, m.CardMemoryNext, n + 1, 0x80);
    m.CardMemoryNext += n + 1;
  }
  if (ins.Loops()) {
    // Repeats the loop's first byte at and just after its end, so reading across the end meets the
    // value the loop resumes with. For a sample at 16 looping from 100 to 200, card byte 116 is
    // copied to 217 and 216. The body must already be uploaded, as the byte is read back from the
    // card.
    const uint8_t first = PeekDram(player, address + ins.LoopStart());
    PokeDram(player, address + ins.LoopEnd() + 1, first);
    PokeDram(player, address + ins.LoopEnd(), first);
    m.CardMemoryNext += 2;
  } else {
    PokeDram(player, m.CardMemoryNext, 0);
    PokeDram(player, m.CardMemoryNext + 1, 0);
    m.CardMemoryNext += 1;
  }
}

uint16_t SongLengthOf(const ModuleImage& image) {
  const uint8_t* header = image.first_block + image.header;
  return SongLengthOfHeader(header, std::min<int>(Word(header, kHeaderOrderCount), 256));
}

// With too many channels it sets ModuleLoadFailed and returns before touching instruments,
// patterns or card memory, but the song length, orders, speeds and pans have been replaced by
// then.
void LoadModule(Player player) {
  MusicState& m = player.music;
  const ModuleImage& image = ImageOf(player.music);
  m.ModuleLoadFailed = 0;
  uint8_t* staging = player.pc.Allocate(kStagingBytes);
  std::memcpy(staging, image.first_block + image.header, kModuleHeaderBytes);
  const uint8_t* header = staging;
  // At most 256 order bytes, all inside the 500 header bytes.
  const int orders = std::min<int>(Word(header, kHeaderOrderCount), 256);
  m.SongLength = SongLengthOfHeader(header, orders);
  std::memcpy(m.OrderTable.data(), header + kHeaderOrders, orders);
  m.InitialSpeed = header[kHeaderSpeed];
  m.InitialTempo = header[kHeaderTempo];
  m.InstrumentCount = Word(header, kHeaderInstrumentCount);
  ReadChannelPans(m, header);
  m.ChannelCount = static_cast<uint16_t>(ChannelCountOf(header + kHeaderChannelSettings));
  if (m.ChannelCount > kPlayerChannels) {
    m.ModuleLoadFailed = 1;
    return;  // the staging buffer goes back to the heap with the run
  }
  for (auto& r : m.InstrumentTable) r.fill(0);
  m.SampleAddressTable.fill(0);
  // The space between the instrument records and the header bounds how many records can be read,
  // whatever the header claims.
  const uint32_t available = (image.header - image.instrument_headers) / kInstrumentRecordBytes;
  const int count =
      std::min<int>({m.InstrumentCount, kInstrumentSlots - 1, static_cast<int>(available)});
  for (int i = 0; i < count; ++i) {
    // Instruments are numbered from 1, so record 0 goes to slot 1 and slot 0 stays zero.
    std::memcpy(m.InstrumentTable[i + 1].data(),
                image.first_block + image.instrument_headers + i * kInstrumentRecordBytes,
                kInstrumentRecordBytes);
  }
  BuildPatternTable(m, image);
  for (int i = 1; i <= count; ++i) {
    if (m.InstrumentTable[i][kRecordType] == kSampleType) UploadSample(player, i, staging);
  }
  m.PlayedChannelCount = kPlayerChannels;
  // The card's output rate depends on its number of active voices, so the constant must come from
  // the same count that SetActiveVoices receives. The constants start at kFirstFrequencyVoices,
  // hence the lower limit and the subtraction in the index.
  const int voices = std::max<int>(m.PlayedChannelCount, kFirstFrequencyVoices);
  SetActiveVoices(player, static_cast<uint16_t>(voices - 1));
  m.FrequencyConstant = kFrequencyConstants[voices - kFirstFrequencyVoices];
  m.ModuleLoaded = 1;
}

}  // namespace q2
