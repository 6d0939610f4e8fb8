#pragma once
// The module loader: header into the song variables, instrument headers into
// the InstrumentTable, the PatternTable, and the sample bodies decoded and
// uploaded into card memory.
#include <cstdint>

namespace q2 {

struct Intro;
struct ModuleImage;

// The song's length in orders, as LoadModule takes it from image's header.
uint16_t SongLengthOf(const ModuleImage& image);

// In-place running sum (mod 256) over length bytes: delta coding undone.
void DecodeDeltas(uint8_t* buffer, uint32_t length);
// Uploads instrument i's body (i = 1..7) into card memory at CardMemoryNext.
void UploadSample(Intro& intro, int instrument, uint8_t* staging);

// Instrument record fields (S3M sample header layout, loop flag at 0x24).
struct InstrumentView {
  const uint8_t* r;
  uint8_t Type() const { return r[0]; }
  int32_t Length() const { return Get32(0x10); }
  uint32_t LoopStart() const { return static_cast<uint32_t>(Get32(0x14)); }
  uint32_t LoopEnd() const { return static_cast<uint32_t>(Get32(0x18)); }
  uint8_t DefaultVolume() const { return r[0x1C]; }
  uint32_t C2Frequency() const { return static_cast<uint32_t>(Get32(0x20)); }
  bool Loops() const { return r[0x24] != 0; }
  int32_t Get32(int o) const {
    return static_cast<int32_t>(r[o] | (r[o + 1] << 8) | (r[o + 2] << 16) |
                                (static_cast<uint32_t>(r[o + 3]) << 24));
  }
};

}  // namespace q2
