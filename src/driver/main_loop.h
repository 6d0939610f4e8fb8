#pragma once
// The main loop and scene timeline. Entered once at the end of start-up and
// left only through Shutdown.
namespace q2 {

struct Intro;

[[noreturn]] void RunMainLoop(Intro& intro);

// One pass of the loop without the host's end of frame, so tests can step
// the presentation frame by frame.
void RunFrame(Intro& intro);

// The debug keys' seek: the song to order round(SceneClock), row 0, with the
// timer interrupt held off.
void SeekToClock(Intro& intro);

}  // namespace q2
