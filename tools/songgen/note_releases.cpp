#include "note_releases.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

#include "song_checks.h"
#include "state/numeric.h"

namespace q2::songgen {
namespace {

// Sample frames looked at past a voice's position to judge its level: a few
// periods of the lowest notes.
constexpr int kLevelWindow = 256;

// What the player has made of a channel so far.
struct Voice {
  const Sample* sample = nullptr;  // null: silent (never started, or cut)
  double position = 0.0;           // sample frames from the sample's start
  double rate_hz = 0.0;            // sample frames per second at the note's pitch
  int volume = 0;                  // channel volume 0..64
};

bool HasNote(const Cell& cell) {
  return cell.note != kNoNote && cell.note != kNoteCut;
}

// A note restarts the voice unless a tone portamento glides into it.
bool StartsNote(const Cell& cell) {
  return HasNote(cell) && cell.effect != 'G';
}

// Playback rate of a note: the sample's C-4 rate moved by octaves and
// equal-tempered semitones, as the period table gives it.
double NoteRate(uint8_t note, const Sample& sample) {
  const int semitones = ((note >> 4) - 4) * 12 + (note & 0x0F);
  return sample.c2_rate * std::exp2(semitones / 12.0);
}

// The channel volume after a row with a volume slide (D): a fine slide acts
// once, a normal one on every tick but the first.
int SlideVolume(const Cell& cell, int volume, int speed) {
  if (cell.effect != 'D') return volume;
  const int x = cell.param & 0x0F, y = cell.param >> 4;
  if (y == 0xF && x > 0) return std::max(0, volume - x);
  if (x == 0xF && y > 0) return std::min(64, volume + y);
  const int per_tick = x > 0 ? -x : y;
  return std::clamp(volume + per_tick * (speed - 1), 0, 64);
}

// The voice's level at its position, 0..1 of full scale at volume 64.
double Level(const Voice& voice) {
  if (voice.sample == nullptr || voice.volume == 0) return 0.0;
  const std::vector<int8_t>& data = voice.sample->data;
  const auto size = static_cast<int64_t>(data.size());
  int64_t from = q2::Trunc(voice.position);
  if (voice.sample->looped && from >= size) {
    const int64_t loop = voice.sample->loop_end - voice.sample->loop_start;
    from = voice.sample->loop_start + (from - voice.sample->loop_start) % loop;
  }
  int peak = 0;
  for (int64_t i = from; i < std::min(size, from + kLevelWindow); ++i)
    peak = std::max(peak, std::abs(int{data[static_cast<size_t>(i)]}));
  if (voice.sample->looped) {
    for (int64_t i = voice.sample->loop_start; i < voice.sample->loop_end; ++i)
      peak = std::max(peak, std::abs(int{data[static_cast<size_t>(i)]}));
  }
  return peak / 128.0 * voice.volume / 64.0;
}

// One row of a channel: the note it starts, its volume and effect, and how
// far the voice plays through its sample until the row ends.
void PlayRow(const Song& song, const Cell& cell, Voice& voice) {
  const double tick_seconds = 2.5 / song.tempo;
  int ticks = song.speed;
  if (cell.note == kNoteCut) voice.sample = nullptr;
  const Instrument* ins = cell.instrument != 0 && cell.instrument <= song.instruments.size()
                              ? &song.instruments[cell.instrument - 1u]
                              : nullptr;
  if (ins != nullptr) voice.volume = ins->volume;
  if (StartsNote(cell) && ins != nullptr) {
    voice.sample = &ins->sample;
    voice.rate_hz = NoteRate(cell.note, ins->sample);
    voice.position = cell.effect == 'O' ? cell.param * 256.0 : 0.0;
    if (cell.effect == 'S' && cell.param >> 4 == 0xD) ticks -= std::min(ticks, cell.param & 0x0F);
  }
  if (cell.volume != kNoVolume) voice.volume = std::min<int>(cell.volume, 64);
  voice.volume = SlideVolume(cell, voice.volume, song.speed);
  if (cell.effect == 'S' && cell.param >> 4 == 0xC && (cell.param & 0x0F) < song.speed)
    voice.sample = nullptr;
  if (voice.sample == nullptr) return;
  // An arpeggio plays the note and its two upper notes in turn.
  double rate = voice.rate_hz;
  if (cell.effect == 'J') {
    rate = (1.0 + std::exp2((cell.param >> 4) / 12.0) + std::exp2((cell.param & 0x0F) / 12.0)) /
           3.0 * voice.rate_hz;
  }
  voice.position += ticks * tick_seconds * rate;
  if (!voice.sample->looped && voice.position >= static_cast<double>(voice.sample->data.size()))
    voice.sample = nullptr;
}

// A row of one pattern on one channel, and how the song goes on from there
// while the channel still sounds.
using Place = std::tuple<size_t, size_t, size_t>;  // pattern, row, channel
struct Continuation {
  bool restarts = false;  // the next row starts a note
  bool rings_on = false;  // the next row lets the note go on
  double level = 0.0;     // the loudest the voice is at the row's end
};

}  // namespace

std::vector<std::string> AddReleases(Song& song) {
  if (song.release_tick == 0) return {};
  if (song.release_tick >= song.speed) return {"the release tick must be below the speed"};
  std::map<Place, Continuation> heard;
  std::vector<Voice> voices(kMaxChannels);
  bool first = true;
  size_t last_pattern = 0, last_row = 0;
  for (const uint8_t order : song.orders) {
    if (order >= song.patterns.size()) continue;  // reported by the song checks
    for (size_t r = 0; r < kRowsPerPattern; ++r) {
      for (size_t c = 0; c < kMaxChannels; ++c) {
        const Cell& cell = song.patterns[order].rows[r][c];
        Voice& voice = voices[c];
        if (const double level = Level(voice); !first && level > kQuietLevel) {
          Continuation& next = heard[{last_pattern, last_row, c}];
          (StartsNote(cell) ? next.restarts : next.rings_on) = true;
          next.level = std::max(next.level, level);
        }
        PlayRow(song, cell, voice);
      }
      first = false;
      last_pattern = order;
      last_row = r;
    }
  }
  std::vector<std::string> errors;
  std::vector<Place> releases;
  for (const auto& [place, next] : heard) {
    if (!next.restarts) continue;
    const auto [p, r, c] = place;
    const Cell& cell = song.patterns[p].rows[r][c];
    if (next.rings_on) {
      errors.push_back(CellPlace(p, r, c) +
                       "the note sounding here restarts in one order and rings on in another; "
                       "end it in the score");
    } else if (cell.effect != kNoEffect) {
      char level[16];
      std::snprintf(level, sizeof level, "%.0f dB", 20.0 * std::log10(next.level));
      errors.push_back(CellPlace(p, r, c) + "the next note cuts a voice still at " + level +
                       " and needs a release on this row, but " + cell.effect +
                       " holds the effect column");
    } else {
      releases.push_back(place);
    }
  }
  if (!errors.empty()) return errors;
  for (const auto& [p, r, c] : releases) {
    Cell& cell = song.patterns[p].rows[r][c];
    cell.effect = 'S';
    cell.param = static_cast<uint8_t>(0xC0 | song.release_tick);
  }
  return {};
}

}  // namespace q2::songgen
