#pragma once
// The pattern sequencer: once per song tick it moves the song position,
// starts the row's notes and runs its effects on voices 0..9. Pitch is an
// S3M period (larger is lower); the chip's frequency value is
// FrequencyConstant / period.
#include <cstdint>

namespace q2 {

struct Intro;

inline constexpr uint16_t kMinPeriod = 5;
inline constexpr uint16_t kMaxPeriod = 32000;

void SongTick(Intro& intro);
void RowNotes(Intro& intro);
void RowEffects(Intro& intro);
void TickEffects(Intro& intro);
void InitChannel(Intro& intro, int c);
void SetChannelVolume(Intro& intro, int c, int volume);

// Period of a note byte for a C2 frequency, as a row's note start computes it:
// a 16-bit division (through the divide guard: 32767 when it does not fit or
// the frequency's low 16 bits are 0), then limited to 5..32000.
uint16_t NoteStartPeriod(Intro& intro, uint8_t note, uint32_t c2_frequency);
// The arpeggio's period: a full 32-bit division without limits; a zero
// frequency gives 32767 as the guard would.
uint16_t ArpeggioPeriod(uint8_t note, uint32_t c2_frequency);
// FrequencyConstant / period through the divide guard.
uint16_t FrequencyValue(Intro& intro, uint16_t period);

}  // namespace q2
