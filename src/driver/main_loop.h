#pragma once
// The main loop and scene timeline. Entered once at the end of start-up and
// left only through Shutdown.
namespace q2 {

struct Intro;

void RunMainLoop(Intro& intro);

}  // namespace q2
