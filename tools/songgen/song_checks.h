#pragma once
// The limits of the intro's module player, checked before a module is
// written: channel and instrument counts, sample and pattern budgets of the
// embedded image, and the effects (with parameters) that play the same in
// the intro's player and in other S3M players.
#include <string>
#include <vector>

#include "song_model.h"

namespace q2::songgen {

inline constexpr size_t kMaxInstruments = 7;
inline constexpr size_t kMaxPatterns = 26;
inline constexpr size_t kMaxSampleLength = 7999;
inline constexpr size_t kMaxSampleTotal = 45000;
// The image's first 64 KiB block holds the sample bodies, the 80-byte
// instrument headers, six 3200-byte patterns and the 500-byte header.
inline constexpr size_t kFirstBlockSize = 65536;
inline constexpr size_t kFirstBlockFixed = 6 * 3200 + 500;

// "pattern P row R channel C: ", the start of a message about one cell.
std::string CellPlace(size_t pattern, size_t row, size_t channel);

// Every broken limit, one message each; empty when the song is playable.
std::vector<std::string> CheckSong(const Song& song);

}  // namespace q2::songgen
