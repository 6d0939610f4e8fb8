#pragma once
// The module loader: header into the song variables, instrument headers into
// the InstrumentTable, the PatternTable, and the sample bodies decoded and
// uploaded into card memory.
#include <cstdint>

#include "music/player.h"
#include "state/module_image.h"

namespace q2 {

// The song's length in orders, as LoadModule takes it from image's header.
uint16_t SongLengthOf(const ModuleImage& image);

// In-place running sum (mod 256) over length bytes: delta coding undone.
void DecodeDeltas(uint8_t* buffer, uint32_t length);
// Uploads instrument i's body (i = 1..7) into card memory at CardMemoryNext.
void UploadSample(Player player, int instrument, uint8_t* staging);

// An instrument record's fields.
struct InstrumentView {
  const uint8_t* r;
  uint8_t Type() const { return r[kRecordType]; }
  int32_t Length() const { return Get32(kRecordLength); }
  uint32_t LoopStart() const { return static_cast<uint32_t>(Get32(kRecordLoopStart)); }
  uint32_t LoopEnd() const { return static_cast<uint32_t>(Get32(kRecordLoopEnd)); }
  uint8_t DefaultVolume() const { return r[kRecordDefaultVolume]; }
  uint32_t C2Frequency() const { return static_cast<uint32_t>(Get32(kRecordC2Frequency)); }
  bool Loops() const { return r[kRecordLoopFlag] != 0; }
  int32_t Get32(uint32_t o) const {
    return static_cast<int32_t>(r[o] | (r[o + 1] << 8) | (r[o + 2] << 16) |
                                (static_cast<uint32_t>(r[o + 3]) << 24));
  }
};

}  // namespace q2
