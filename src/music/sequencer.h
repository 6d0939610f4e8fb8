#pragma once
// The pattern sequencer: once per song tick it moves the song position,
// starts the row's notes and runs its effects on voices 0..9. Pitch is an
// S3M period (larger is lower); the chip's frequency value is
// FrequencyConstant / period.
#include <cstdint>

#include "music/player.h"

namespace q2 {

inline constexpr uint16_t kMinPeriod = 5;
inline constexpr uint16_t kMaxPeriod = 32000;

void SongTick(Player player);
void RowNotes(Player player);
void RowEffects(Player player);
void TickEffects(Player player);
void InitChannel(MusicState& m, int c);
void SetChannelVolume(Player player, int c, int volume);

// Period of a note byte for a C2 frequency, as a row's note start computes it:
// a 16-bit division (through the divide guard: 32767 when it does not fit or
// the frequency's low 16 bits are 0), then limited to 5..32000.
uint16_t NoteStartPeriod(Player player, uint8_t note, uint32_t c2_frequency);
// The arpeggio's period: a full 32-bit division without limits; a zero
// frequency gives 32767 as the guard would.
uint16_t ArpeggioPeriod(uint8_t note, uint32_t c2_frequency);
// FrequencyConstant / period through the divide guard.
uint16_t FrequencyValue(Player player, uint16_t period);

}  // namespace q2
