#pragma once
// The main loop and scene timeline. Entered once at the end of start-up and
// left only through Shutdown.
#include <cstdint>

namespace q2 {

struct Intro;

[[noreturn]] void RunMainLoop(Intro& intro);

// One pass of the loop without the machine's end of frame, so tests can
// step the presentation frame by frame.
void RunFrame(Intro& intro);

// One whole pass: RunFrame, then the machine's end of frame (the wait for
// the retrace where the machine is set up so, and the host's hook). A front
// end that must not block steps the program with this; it leaves through
// Shutdown's ProgramExit like the loop itself.
void RunPass(Intro& intro);

// The debug keys' seek: the song to order round(SceneClock), row 0, with the
// timer interrupt held off.
void SeekToClock(Intro& intro);
// The song to a row and the tick count of its start, with the timer
// interrupt held off: song position, MusicTickCount and RayDeadline together.
void SeekSong(Intro& intro, uint16_t order, uint16_t row, int32_t tick);

}  // namespace q2
