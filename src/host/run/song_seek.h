#pragma once
// The host's jump: puts the song at the row holding scene time t, as the
// program's own seek does (song position and MusicTickCount together, with
// the timer interrupt held off), the buffers as they are. RayDeadline, which
// counts timer ticks, is set as start-up sets it, so the next pass traces
// its floor of rays and stops (a deadline in song ticks would hold it for
// seconds).
namespace q2 {
struct Intro;
}

namespace host {

void SeekToRow(q2::Intro& intro, double t);

}  // namespace host
