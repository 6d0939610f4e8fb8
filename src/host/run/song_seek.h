#pragma once
// --from: puts the song at the row holding scene time t, as the program's
// own seek does (song position, MusicTickCount and RayDeadline together, with
// the timer interrupt held off), with the buffers as start-up left them.
#include <string>

#include "host/host_options.h"

namespace q2 {
struct Intro;
}

namespace host {

// --from and --to against the length of the song in patterns (the built-in
// song, or --module's; a module that does not load is reported when the run
// prepares it): --from below the length, --to up to it. False with one line
// naming the range.
bool CheckSceneTimes(const HostOptions& options, std::string& error);

void SeekToRow(q2::Intro& intro, double t);

}  // namespace host
