#pragma once
// The live front end: the presentation in an SDL2 window with sound.
#include "host/host_options.h"

namespace host {

// Returns the process exit code (the program's; 1 when no display is
// available).
int RunLive(const HostOptions& options);

}  // namespace host
