#pragma once
// Releases for notes that still sound when the next note starts on their
// channel. The intro's player starts every note from silence: it sets the
// voice's volume to zero at once and ramps the new note up, so whatever the
// voice still plays is cut in a single sample. A looped sample never ends by
// itself, and a decaying one may still ring; the generator ends such a note
// with a note cut (SCx) on the row before the restart, which the player
// turns into a quick ramp down to silence.
#include <string>
#include <vector>

#include "song_model.h"

namespace q2::songgen {

// A voice below this level (of its full scale at volume 64) counts as
// silent: about -42 dB, where a cut is lost under the restarting note.
inline constexpr double kQuietLevel = 1.0 / 128;

// Walks the song in playing order and writes SC<release_tick> on the row
// before each note that restarts a voice still sounding above kQuietLevel.
// Returns one message per place where that is impossible (the row's effect
// column is taken, or in another order the row lets the note ring on); the
// song is then left as it was. A release_tick of 0 adds nothing.
std::vector<std::string> AddReleases(Song& song);

}  // namespace q2::songgen
