/*
 * Tests a finished song against the player's limits and collects messages instead of stopping at
 * the first, so one run shows all that needs changing. CheckSong tests the counts and the order
 * list, then passes its message list to the checks of the instruments and the pattern cells, which
 * append to it. Sample data must already be in place, since lengths, loops and rates are tested
 * too.
 */
#include "song_checks.h"

#include <cstdio>

namespace q2::songgen {

std::string CellPlace(size_t pattern, size_t row, size_t channel) {
  char text[64];
  std::snprintf(text, sizeof text, "pattern %zu row %zu channel %zu: ", pattern, row, channel);
  return text;
}

namespace {

// Effects whose zero parameter means "use the last one"; the players keep
// those memories differently, so the score always spells the parameter out.
bool NeedsParameter(char effect) {
  switch (effect) {
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'J':
    case 'O':
    case 'Q':
      return true;
    default:
      return false;
  }
}

// Effects the player implements that keep the song's timing intact (no
// jumps, loops, delays or speed changes: the pictures count song ticks).
std::string CheckEffect(const Cell& cell) {
  // For SC3 the parameter is 0xC3, so y is 0xC and x is 3.
  const uint8_t x = cell.param & 0x0F, y = cell.param >> 4;
  switch (cell.effect) {
    case kNoEffect:
      return {};
    case 'D':
      // One nibble has to be 0 or F: D20, D02 and DF2 pass, D24 does not. D00 passes here too and
      // is caught by the parameter test below.
      if (x != 0 && y != 0 && x != 0xF && y != 0xF)
        return "volume slide with both nibbles set is ambiguous";
      break;
    case 'E':
    case 'F':
    case 'G':
    case 'J':
    case 'O':
    case 'Q':
      break;
    case 'X':
      if (cell.param > 0x80) return "pan above X80";
      break;
    case 'S':
      // The S effects return directly from this case and skip the zero test below, so S80 is
      // allowed.
      if (y == 0x8) return {};
      if ((y == 0xC || y == 0xD) && x > 0) return {};
      return "only S8x, SCx and SDx (x > 0) are allowed";
    default:
      return std::string("effect ") + cell.effect + " is not used by this song's player";
  }
  if (NeedsParameter(cell.effect) && cell.param == 0)
    return std::string("effect ") + cell.effect + " needs a non-zero parameter";
  return {};
}

void CheckPatterns(const Song& song, std::vector<std::string>& errors) {
  for (size_t p = 0; p < song.patterns.size(); ++p) {
    for (size_t r = 0; r < song.patterns[p].rows.size(); ++r) {
      // Goes through all channels a row can hold, not only the enabled ones, so that cells on a
      // channel without a pan are found.
      for (size_t c = 0; c < kMaxChannels; ++c) {
        const Cell& cell = song.patterns[p].rows[r][c];
        if (cell.Empty()) continue;
        const std::string at = CellPlace(p, r, c);
        if (c >= song.pans.size()) errors.push_back(at + "channel is not enabled");
        if (cell.instrument > song.instruments.size())
          errors.push_back(at + "instrument " + std::to_string(cell.instrument) +
                           " is not defined");
        // A cut starts no voice, so it counts as no note and must not carry an instrument.
        const bool has_note = cell.note != kNoNote && cell.note != kNoteCut;
        if (has_note && cell.instrument == 0) errors.push_back(at + "a note needs its instrument");
        if (!has_note && cell.instrument != 0)
          errors.push_back(at + "an instrument without a note");
        if (const std::string e = CheckEffect(cell); !e.empty()) errors.push_back(at + e);
      }
    }
  }
}

void CheckInstruments(const Song& song, std::vector<std::string>& errors) {
  if (song.instruments.empty() || song.instruments.size() > kMaxInstruments)
    errors.push_back("the song needs 1 to 7 instruments");
  size_t total = 0;
  for (const Instrument& ins : song.instruments) {
    const Sample& s = ins.sample;
    total += s.data.size();
    if (s.data.empty() || s.data.size() > kMaxSampleLength)
      errors.push_back(ins.name + ": sample length must be 1 to 7999");
    // loop_end is one past the last looped sample, so it may equal the length; an empty loop is
    // refused.
    if (s.looped && !(s.loop_start < s.loop_end && s.loop_end <= s.data.size()))
      errors.push_back(ins.name + ": bad loop");
    if (s.c2_rate == 0 || s.c2_rate > 0xFFFF) errors.push_back(ins.name + ": rate out of range");
  }
  if (total > kMaxSampleTotal)
    errors.push_back("sample bodies take " + std::to_string(total) + " bytes, above 45000");
  // With 7 instruments at the full 45000 bytes the sum is 45000 + 560 + 19700 = 65260, only 276
  // below the block size. Raising the sample budget or the instrument count soon makes this the
  // tighter limit.
  if (total + 80 * song.instruments.size() + kFirstBlockFixed > kFirstBlockSize)
    errors.push_back("the first image block overflows");
}

}  // namespace

std::vector<std::string> CheckSong(const Song& song) {
  std::vector<std::string> errors;
  if (song.pans.empty() || song.pans.size() > kMaxChannels)
    errors.push_back("the song needs 1 to 10 channels");
  if (song.patterns.empty() || song.patterns.size() > kMaxPatterns)
    errors.push_back("the song needs 1 to 26 patterns");
  if (song.orders.empty()) errors.push_back("the order list is empty");
  for (uint8_t order : song.orders) {
    // Patterns count from 0, so an order equal to their number is already out of range.
    if (order >= song.patterns.size())
      errors.push_back("order names pattern " + std::to_string(order) + ", which is not defined");
  }
  CheckInstruments(song, errors);
  CheckPatterns(song, errors);
  return errors;
}

}  // namespace q2::songgen
