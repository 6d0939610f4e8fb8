#pragma once
// --from: puts the song at the row holding scene time t, as the program's
// own seek does (song position, MusicTickCount and RayDeadline together, with
// the timer interrupt held off), with the buffers as start-up left them.
namespace q2 {
struct Intro;
}

namespace host {

void SeekToRow(q2::Intro& intro, double t);

}  // namespace host
