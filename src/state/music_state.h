#pragma once
// State of the music subsystem: the sound card driver's ports, the module's
// tables, the sequencer's song position and channels, and the timer's
// counters and accumulators.
#include <array>
#include <cstdint>

#include "pc/cpu_frame.h"
#include "state/module_image.h"

namespace q2 {

inline constexpr int kInstrumentSlots = 100;
inline constexpr int kPatternSlots = 128;

struct ChannelState {
  uint16_t Level = 0;  // card volume value last given (volume table value)
  int16_t Volume = 0;  // 0..64
  uint16_t Note = 0;   // octave << 4 | semitone; 0xFE = cut pending
  uint16_t BaseNote = 0;
  uint16_t Period = 0;  // 5..32000 by note starts and slides
  uint16_t TargetPeriod = 0;
  uint8_t Instrument = 0;
  uint8_t Pan = 0;
  uint8_t Effect = 0;  // an Effect code; Effect::kNone = none
  uint8_t Param = 0;
  uint16_t PortaSpeed = 0;
  uint8_t PitchSlideMemory = 0;
  uint8_t PortaUpMemory = 0;
  int8_t SlideDelta = 0;
  uint8_t VolumeSlideMemory = 0;
  uint8_t OffsetMemory = 0;
  uint8_t RetrigCount = 0;
  uint8_t ArpUp1 = 0, ArpUp2 = 0, ArpStep = 0;
  uint8_t TickDelay = 0;
  uint8_t SkipRowEffects = 0;
};

struct MusicState {
  // Driver: the port set (derived from the base once a card is known).
  uint16_t GusBasePort = 0x200;
  uint16_t VoiceSelectPort = 0x102;
  uint16_t RegisterSelectPort = 0x103;
  uint16_t DataLowPort = 0x104;
  uint16_t DataHighPort = 0x105;
  uint16_t DramDataPort = 0x107;
  uint32_t FrequencyConstant = 332528;

  // The module to load; null plays the embedded one.
  const ModuleImage* Module = nullptr;

  // Loader.
  uint8_t ModuleLoadFailed = 0;
  uint8_t ModuleLoaded = 0;
  std::array<uint8_t, 256> OrderTable{};
  uint16_t SongLength = 0;
  std::array<const uint8_t*, kPatternSlots> PatternTable{};
  std::array<std::array<uint8_t, kInstrumentRecordBytes>, kInstrumentSlots> InstrumentTable{};
  std::array<uint32_t, kInstrumentSlots> SampleAddressTable{};
  uint16_t ChannelCount = 0;
  uint16_t InitialSpeed = 0;
  uint16_t InitialTempo = 0;
  std::array<uint8_t, 32> ChannelPan{};
  uint16_t PlayedChannelCount = 0;
  uint16_t InstrumentCount = 0;
  uint32_t CardMemoryBase = 0;
  uint32_t CardMemoryNext = 0;

  // Sequencer.
  uint8_t CurrentOrder = 0;
  uint8_t CurrentRow = 0;
  uint8_t RowTick = 0;
  uint8_t NextOrder = 0;
  uint8_t NextRow = 0;
  uint8_t JumpPending = 0;
  int16_t Speed = 0;
  uint16_t SpeedReload = 0;
  uint16_t Tempo = 0;
  uint16_t PatternDelay = 0;
  uint16_t LoopRow = 0;
  uint16_t LoopMarker = 0;
  uint16_t LoopCount = 0;
  std::array<ChannelState, kPlayerChannels> Channels{};

  // Timer and music clock.
  int32_t MusicTickCount = 0;
  uint32_t TimerTickCount = 0;
  uint16_t TickInterval = 0;  // quarter interrupts per song tick
  uint16_t TickAccumulator = 0;
  uint16_t ChainAccumulator = 0;
  uint16_t ChainStep = 0xFFFF;
  pc::InterruptVector OldTimerHandler{};
  uint8_t Playing = 0;
  uint8_t MusicPaused = 0;
  uint8_t SongEnded = 0;
};

}  // namespace q2
