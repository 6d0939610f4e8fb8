#include "host/run/song_seek.h"

#include "host/run/scene_time.h"
#include "music/music.h"
#include "state/intro.h"

namespace host {

void SeekToRow(q2::Intro& intro, double t) {
  const SeekPoint p = SeekPointFor(t);
  // Start-up already stands there; later, the start is a seek like any other.
  if (p.tick == 0 && intro.music.MusicTickCount == 0) return;
  intro.pc.DisableInterrupts();
  q2::SetSongPosition(intro, p.order, p.row);
  intro.music.MusicTickCount = p.tick;
  intro.raytrace.RayDeadline = p.tick;
  intro.pc.EnableInterrupts();
}

}  // namespace host
