#pragma once
// The song as the score describes it: instruments, orders and patterns of
// tracker cells, before it is packed into the module file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace q2::songgen {

inline constexpr int kRowsPerPattern = 64;
inline constexpr int kMaxChannels = 10;

// Note byte as the module stores it: high nibble octave, low nibble semitone.
inline constexpr uint8_t kNoNote = 0xFF;
inline constexpr uint8_t kNoteCut = 0xFE;
inline constexpr uint8_t kNoVolume = 0xFF;
inline constexpr char kNoEffect = 0;

struct Cell {
  uint8_t note = kNoNote;
  uint8_t instrument = 0;  // 1..99, 0 = none
  uint8_t volume = kNoVolume;
  char effect = kNoEffect;  // effect letter 'A'..'Z'
  uint8_t param = 0;

  bool Empty() const {
    return note == kNoNote && instrument == 0 && volume == kNoVolume && effect == kNoEffect;
  }
};

struct Pattern {
  std::string name;
  // rows[r][c]
  std::array<std::array<Cell, kMaxChannels>, kRowsPerPattern> rows{};
};

// A synthesised sample, 8-bit signed values before the file's unsigned form.
struct Sample {
  std::vector<int8_t> data;
  bool looped = false;
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;    // one past the last looped value
  uint32_t c2_rate = 8363;  // playback rate of C-4, in Hz
};

struct Instrument {
  std::string name;   // shown in trackers
  std::string voice;  // synthesiser voice that makes the sample
  uint8_t volume = 64;
  Sample sample;
};

struct Song {
  std::string title;
  uint8_t speed = 6;
  // The tick of the row before a restart on which a note of a looped
  // instrument that still sounds is cut (note_releases.h); 0: none.
  uint8_t release_tick = 0;
  uint8_t tempo = 125;
  uint8_t global_volume = 64;
  uint8_t master_volume = 48;  // without the stereo bit
  std::vector<uint8_t> pans;   // one 0..15 pan per enabled channel
  std::vector<Instrument> instruments;
  std::vector<uint8_t> orders;  // pattern numbers, no end marker
  std::vector<Pattern> patterns;
};

}  // namespace q2::songgen
