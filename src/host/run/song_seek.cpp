#include "host/run/song_seek.h"

#include "driver/main_loop.h"
#include "host/run/scene_time.h"
#include "state/intro.h"

namespace host {

void SeekToRow(q2::Intro& intro, double t) {
  const SeekPoint p = SeekPointFor(t);
  // Start-up already stands there; later, the start is a seek like any other.
  if (p.tick == 0 && intro.music.MusicTickCount == 0) return;
  q2::SeekSong(intro, p.order, p.row, p.tick);
  // The first pass after the jump stops at its floor of rays, as after
  // start-up (a deadline in song ticks would hold it far too long).
  intro.raytrace.RayDeadline = 0;
}

}  // namespace host
