#pragma once
// The sound card driver: programmed I/O to a GF1-style chip. Register access
// is voice select, register select, then a 16-bit write to data low or a byte
// to data high; reads select the register + 0x80 and read data high.
//
// Interrupt flag: the voice operations that the main program and the timer
// handler share (SetVoiceFrequency, SetVoiceControl, SetVoicePan,
// SetVoiceVolume, StopVoice, SetVoiceRange, StartVoice, SetVoicePosition)
// disable interrupts for their port sequence and enable them at its end.
// RampVolume and SettleVolumes run only inside the timer handler; the memory,
// reset and voice-count operations only before it is installed. Those leave
// the flag alone.
#include <cstdint>

#include "music/player.h"

namespace q2 {

inline constexpr uint16_t kNoCardBase = 0x200;

void GusDelay(Player player);
void PokeDram(Player player, uint32_t address, uint8_t value);
uint8_t PeekDram(Player player, uint32_t address);
bool ProbePort(Player player, uint16_t candidate);
void SetActiveVoices(Player player, uint16_t last_voice);
void SetVoiceFrequency(Player player, uint8_t voice, uint16_t value);
void SetVoiceControl(Player player, uint8_t voice, uint8_t control);
void SetVoicePan(Player player, uint8_t voice, uint8_t pan);
void SetVoiceVolume(Player player, uint8_t voice, uint16_t value);
void StopVoice(Player player, uint8_t voice);
void SetVoiceRange(Player player, uint8_t voice, uint8_t mode, uint32_t current, uint32_t start,
                   uint32_t end);
void StartVoice(Player player, uint8_t voice, uint8_t mode, uint32_t current, uint32_t start,
                uint32_t end, uint16_t frequency, uint16_t volume);
// from and to are volume table high bytes, compared as the 0..255 values they are.
void RampVolume(Player player, uint8_t voice, uint8_t from, uint8_t to, uint8_t rate);
void SetVoicePosition(Player player, uint8_t voice, uint32_t address);
// Writes count bytes (source byte - bias, mod 256) from card address on.
void UploadBlock(Player player, const uint8_t* source, uint32_t address, uint32_t count,
                 uint8_t bias);
void SettleVolumes(Player player);

}  // namespace q2
