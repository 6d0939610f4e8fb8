#include "host/run/song_seek.h"

#include "host/run/scene_time.h"
#include "music/music.h"
#include "state/intro.h"

namespace host {

void SeekToRow(q2::Intro& intro, double t) {
  const SeekPoint p = SeekPointFor(t);
  if (p.tick == 0) return;  // start-up already stands there
  intro.pc.DisableInterrupts();
  q2::SetSongPosition(intro, p.order, p.row);
  intro.music.MusicTickCount = p.tick;
  intro.raytrace.RayDeadline = 0;
  intro.pc.EnableInterrupts();
}

}  // namespace host
